// Undoing what the workbook layer's AppendText stores, as a reader of the file does: the entities
// (&amp; &lt; &gt;, and &quot; &#9; &#10;, which an XML writer may use too) and then the _xHHHH_
// escapes. Header-only, so that the fuzz targets use it without the test support library.
#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace testing_support {

// Appends the UTF-8 form of `code`, which must be at most U+10FFFF.
inline void AppendUtf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code >> 6)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

namespace unescape_detail {

inline bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

inline int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return c - 'a' + 10;
}

// _xHHHH_ at the start of `s`: Excel reads any such run as the character HHHH.
inline bool IsEscapeAt(std::string_view s) {
  return s.size() >= 7 && s[0] == '_' && s[1] == 'x' && IsHex(s[2]) && IsHex(s[3]) && IsHex(s[4]) && IsHex(s[5]) &&
         s[6] == '_';
}

// Undoes the _xHHHH_ escape of text whose XML entities are already undone.
inline std::string DecodeEscapes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '_' && IsEscapeAt(text.substr(i))) {
      const auto code = static_cast<char32_t>((HexValue(text[i + 2]) << 12) | (HexValue(text[i + 3]) << 8) |
                                              (HexValue(text[i + 4]) << 4) | HexValue(text[i + 5]));
      AppendUtf8(out, code);
      i += 7;
    } else {
      out.push_back(text[i++]);
    }
  }
  return out;
}

}  // namespace unescape_detail

// The text that AppendText stored as `stored`. False, with `out` unspecified, for any other use of "&".
inline bool UnescapeText(std::string_view stored, std::string& out) {
  static constexpr std::pair<std::string_view, char> kEntities[] = {{"&amp;", '&'},  {"&lt;", '<'},  {"&gt;", '>'},
                                                                    {"&quot;", '"'}, {"&#9;", '\t'}, {"&#10;", '\n'}};
  std::string entities_undone;
  entities_undone.reserve(stored.size());
  std::size_t i = 0;
  while (i < stored.size()) {
    const std::size_t amp = stored.find('&', i);
    entities_undone.append(stored.substr(i, amp - i));
    if (amp == std::string_view::npos) break;
    const std::string_view rest = stored.substr(amp);
    bool known = false;
    for (const auto& [entity, c] : kEntities) {
      if (rest.starts_with(entity)) {
        entities_undone.push_back(c);
        i = amp + entity.size();
        known = true;
        break;
      }
    }
    if (!known) return false;
  }
  out = unescape_detail::DecodeEscapes(entities_undone);
  return true;
}

}  // namespace testing_support

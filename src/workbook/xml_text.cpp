// Text rules of SpreadsheetML: XML escaping, blank preservation, the _xHHHH_ escape and UTF-8 repair.
#include "workbook/xml_text.hpp"

#include <array>
#include <cstdint>

namespace workbook {
namespace {

bool IsHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return c - 'a' + 10;
}

// _xHHHH_ at the start of `s`: Excel reads any such run as the character HHHH.
bool IsEscapeAt(std::string_view s) {
  return s.size() >= 7 && s[0] == '_' && s[1] == 'x' && IsHex(s[2]) && IsHex(s[3]) && IsHex(s[4]) &&
         IsHex(s[5]) && s[6] == '_';
}

void AppendEscape(std::string& out, unsigned code) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const char buffer[7] = {'_', 'x', kHex[(code >> 12) & 15], kHex[(code >> 8) & 15], kHex[(code >> 4) & 15],
                          kHex[code & 15], '_'};
  out.append(buffer, 7);
}

void AppendUtf8(std::string& out, std::uint32_t code) {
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

// Bytes that may need more than copying: markup, '_' (start of a literal escape), control
// characters and 0xEF (start of U+FFFE/U+FFFF).
constexpr std::array<bool, 256> MakeSpecial(bool attribute) {
  std::array<bool, 256> table{};
  for (int c = 0; c < 0x20; ++c) table[c] = true;
  if (!attribute) table['\t'] = table['\n'] = false;
  table['&'] = table['<'] = table['>'] = table['_'] = table[0xEF] = true;
  if (attribute) table['"'] = true;
  return table;
}
constexpr std::array<bool, 256> kSpecialText = MakeSpecial(false);
constexpr std::array<bool, 256> kSpecialAttr = MakeSpecial(true);

template <bool kAttribute>
void AppendEscaped(std::string& out, std::string_view text) {
  const auto& special = kAttribute ? kSpecialAttr : kSpecialText;
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) {
    const char* run = p;
    while (p < end && !special[static_cast<unsigned char>(*p)]) ++p;
    out.append(run, p);
    if (p == end) break;
    const unsigned char c = static_cast<unsigned char>(*p);
    switch (c) {
      case '&': out.append("&amp;"); break;
      case '<': out.append("&lt;"); break;
      case '>': out.append("&gt;"); break;
      case '"': out.append("&quot;"); break;
      case '_':
        if (IsEscapeAt(std::string_view(p, end - p))) {
          out.append("_x005F_");
        } else {
          out.push_back('_');
        }
        break;
      case 0xEF:
        if (end - p >= 3 && static_cast<unsigned char>(p[1]) == 0xBF &&
            (static_cast<unsigned char>(p[2]) == 0xBE || static_cast<unsigned char>(p[2]) == 0xBF)) {
          AppendEscape(out, static_cast<unsigned char>(p[2]) == 0xBE ? 0xFFFE : 0xFFFF);
          p += 2;
        } else {
          out.push_back(static_cast<char>(c));
        }
        break;
      case '\t': out.append("&#9;"); break;
      case '\n': out.append("&#10;"); break;
      default:  // other control characters, carriage return included: XML parsers would drop or fold them
        AppendEscape(out, c);
        break;
    }
    ++p;
  }
}

}  // namespace

void AppendText(std::string& out, std::string_view text) { AppendEscaped<false>(out, text); }
void AppendAttr(std::string& out, std::string_view text) { AppendEscaped<true>(out, text); }

bool NeedsPreserve(std::string_view text) {
  if (text.empty()) return false;
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  return blank(text.front()) || blank(text.back());
}

void AppendTElement(std::string& out, std::string_view text) {
  out.append(NeedsPreserve(text) ? "<t xml:space=\"preserve\">" : "<t>");
  AppendText(out, text);
  out.append("</t>");
}

std::string DecodeEscapes(std::string_view text) {
  if (text.find("_x") == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '_' && IsEscapeAt(text.substr(i))) {
      const std::uint32_t code = (HexValue(text[i + 2]) << 12) | (HexValue(text[i + 3]) << 8) |
                                 (HexValue(text[i + 4]) << 4) | HexValue(text[i + 5]);
      AppendUtf8(out, code);
      i += 7;
    } else {
      out.push_back(text[i++]);
    }
  }
  return out;
}

std::string DecodeEntities(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  std::size_t i = 0;
  while (i < raw.size()) {
    const char c = raw[i];
    if (c == '\r') {  // XML line-end handling: CR LF and a lone CR both read as LF
      out.push_back('\n');
      i += (i + 1 < raw.size() && raw[i + 1] == '\n') ? 2 : 1;
      continue;
    }
    if (c != '&') {
      out.push_back(c);
      ++i;
      continue;
    }
    const std::size_t semi = raw.find(';', i);
    if (semi == std::string_view::npos) {
      out.append(raw.substr(i));
      break;
    }
    const std::string_view name = raw.substr(i + 1, semi - i - 1);
    if (name == "amp") out.push_back('&');
    else if (name == "lt") out.push_back('<');
    else if (name == "gt") out.push_back('>');
    else if (name == "quot") out.push_back('"');
    else if (name == "apos") out.push_back('\'');
    else if (name.size() > 1 && name[0] == '#') {
      std::uint32_t code = 0;
      const bool hex = name[1] == 'x' || name[1] == 'X';
      for (std::size_t k = hex ? 2 : 1; k < name.size() && code <= 0x10FFFF; ++k) {
        code = hex ? code * 16 + HexValue(name[k]) : code * 10 + (name[k] - '0');
      }
      AppendUtf8(out, code > 0x10FFFF ? 0xFFFD : code);
    } else {
      out.append(raw.substr(i, semi - i + 1));
    }
    i = semi + 1;
  }
  return out;
}

namespace {

// The length of the well-formed UTF-8 sequence at text[i], or 0 when the byte there starts none.
std::size_t SequenceLength(std::string_view text, std::size_t i) {
  const std::size_t n = text.size();
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  auto cont = [&](std::size_t k) { return k < n && (byte(k) & 0xC0) == 0x80; };
  const unsigned char c = byte(i);
  if (c < 0x80) return 1;
  if (c >= 0xC2 && c <= 0xDF) return cont(i + 1) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    if (!cont(i + 1) || !cont(i + 2)) return 0;
    const unsigned char c1 = byte(i + 1);
    const bool overlong = c == 0xE0 && c1 < 0xA0;
    const bool surrogate = c == 0xED && c1 >= 0xA0;
    return (overlong || surrogate) ? 0 : 3;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    if (!cont(i + 1) || !cont(i + 2) || !cont(i + 3)) return 0;
    const unsigned char c1 = byte(i + 1);
    const bool overlong = c == 0xF0 && c1 < 0x90;
    const bool too_high = c == 0xF4 && c1 >= 0x90;
    return (overlong || too_high) ? 0 : 4;
  }
  return 0;
}

}  // namespace

bool IsValidUtf8(std::string_view text) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    while (i + 8 <= n) {  // ASCII runs, eight bytes at a time
      std::uint64_t word;
      __builtin_memcpy(&word, text.data() + i, 8);
      if (word & 0x8080808080808080ULL) break;
      i += 8;
    }
    if (i >= n) break;
    const std::size_t length = SequenceLength(text, i);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

std::string RepairUtf8(std::string_view text) {
  if (IsValidUtf8(text)) return std::string(text);
  std::string out;
  std::size_t i = 0;
  const std::size_t n = text.size();
  std::size_t copied = 0;  // text[copied, i) is valid and not yet appended
  out.reserve(n + 16);
  while (i < n) {
    const std::size_t length = SequenceLength(text, i);
    if (length != 0) {
      i += length;
      continue;
    }
    out.append(text.substr(copied, i - copied));
    out.append("\xEF\xBF\xBD");
    ++i;
    copied = i;
  }
  out.append(text.substr(copied));
  return out;
}

std::string_view CutUtf8(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return text;
  std::size_t cut = limit;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return text.substr(0, cut);
}

}  // namespace workbook

// Quoting texts for messages.
#include "text/quote.hpp"

#include <array>
#include <cstdint>
#include <utility>

namespace text {
namespace {

constexpr char kHex[] = "0123456789abcdef";

void AppendHex(std::string& out, std::uint32_t value, int digits) {
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += kHex[value >> shift & 0xF];
}

// Characters that print nothing visible: controls, format characters, separators other than
// U+0020, private use, surrogates and noncharacters. Unassigned code points are not tracked.
bool Printable(std::uint32_t r) {
  static constexpr std::array<std::pair<std::uint32_t, std::uint32_t>, 30> kHidden{{
      {0x0080, 0x00A0}, {0x00AD, 0x00AD}, {0x0600, 0x0605}, {0x061C, 0x061C}, {0x06DD, 0x06DD},
      {0x070F, 0x070F}, {0x1680, 0x1680}, {0x180E, 0x180E}, {0x2000, 0x200F}, {0x2028, 0x202F},
      {0x205F, 0x2064}, {0x2066, 0x206F}, {0x3000, 0x3000}, {0xD800, 0xF8FF}, {0xFDD0, 0xFDEF},
      {0xFEFF, 0xFEFF}, {0xFFF9, 0xFFFB}, {0xFFFE, 0xFFFF}, {0x110BD, 0x110BD}, {0x110CD, 0x110CD},
      {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001},
      {0xE0020, 0xE007F}, {0xF0000, 0x10FFFF}, {0x1FFFE, 0x1FFFF}, {0x2FFFE, 0x2FFFF},
      {0x3FFFE, 0x3FFFF}, {0xEFFFE, 0xEFFFF},
  }};
  for (const auto& [low, high] : kHidden) {
    if (r >= low && r <= high) return false;
  }
  return true;
}

// The length of the well-formed UTF-8 sequence at the start of `s` and its code point; 0 when
// the first byte does not start one.
int DecodeRune(std::string_view s, std::uint32_t& rune) {
  const auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  const auto cont = [&](size_t i) { return i < s.size() && (b(i) & 0xC0) == 0x80; };
  unsigned char lead = b(0);
  if (lead >= 0xC2 && lead <= 0xDF && cont(1)) {
    rune = (lead & 0x1Fu) << 6 | (b(1) & 0x3Fu);
    return 2;
  }
  if (lead >= 0xE0 && lead <= 0xEF && cont(1) && cont(2)) {
    rune = (lead & 0x0Fu) << 12 | (b(1) & 0x3Fu) << 6 | (b(2) & 0x3Fu);
    if (rune < 0x800 || (rune >= 0xD800 && rune <= 0xDFFF)) return 0;
    return 3;
  }
  if (lead >= 0xF0 && lead <= 0xF4 && cont(1) && cont(2) && cont(3)) {
    rune = (lead & 0x07u) << 18 | (b(1) & 0x3Fu) << 12 | (b(2) & 0x3Fu) << 6 | (b(3) & 0x3Fu);
    if (rune < 0x10000 || rune > 0x10FFFF) return 0;
    return 4;
  }
  return 0;
}

}  // namespace

std::string Quote(std::string_view text) {
  std::string out = "\"";
  out.reserve(text.size() + 2);
  while (!text.empty()) {
    unsigned char c = static_cast<unsigned char>(text.front());
    if (c < 0x80) {
      switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\a': out += "\\a"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\v': out += "\\v"; break;
        default:
          if (c < 0x20 || c == 0x7F) {
            out += "\\x";
            AppendHex(out, c, 2);
          } else {
            out += static_cast<char>(c);
          }
      }
      text.remove_prefix(1);
      continue;
    }
    std::uint32_t rune = 0;
    int length = DecodeRune(text, rune);
    if (length == 0) {
      out += "\\x";
      AppendHex(out, c, 2);
      text.remove_prefix(1);
    } else if (Printable(rune)) {
      out.append(text.substr(0, length));
      text.remove_prefix(length);
    } else {
      out += rune < 0x10000 ? "\\u" : "\\U";
      AppendHex(out, rune, rune < 0x10000 ? 4 : 8);
      text.remove_prefix(length);
    }
  }
  out += '"';
  return out;
}

}  // namespace text

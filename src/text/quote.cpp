// Quoting texts for messages.
#include "text/quote.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

#include "text/utf8.hpp"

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
      {0x0080, 0x00A0},    {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},
      {0x070F, 0x070F},    {0x1680, 0x1680},   {0x180E, 0x180E},   {0x2000, 0x200F},   {0x2028, 0x202F},
      {0x205F, 0x2064},    {0x2066, 0x206F},   {0x3000, 0x3000},   {0xD800, 0xF8FF},   {0xFDD0, 0xFDEF},
      {0xFEFF, 0xFEFF},    {0xFFF9, 0xFFFB},   {0xFFFE, 0xFFFF},   {0x110BD, 0x110BD}, {0x110CD, 0x110CD},
      {0x13430, 0x1343F},  {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001}, {0xE0020, 0xE007F},
      {0xF0000, 0x10FFFF}, {0x1FFFE, 0x1FFFF}, {0x2FFFE, 0x2FFFF}, {0x3FFFE, 0x3FFFF}, {0xEFFFE, 0xEFFFF},
  }};
  return std::ranges::none_of(kHidden, [r](const auto& range) { return r >= range.first && r <= range.second; });
}

}  // namespace

std::string Quote(std::string_view text) {
  std::string out = "\"";
  out.reserve(text.size() + 2);
  while (!text.empty()) {
    const auto c = static_cast<unsigned char>(text.front());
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
    char32_t rune = 0;
    const std::size_t length = DecodeUtf8(text, rune);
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

std::string EscapeControls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const auto c = static_cast<unsigned char>(text.front());
    if (c < 0x80) {
      if ((c < 0x20 && c != '\t' && c != '\n') || c == 0x7F) {
        out += "\\x";
        AppendHex(out, c, 2);
      } else {
        out += static_cast<char>(c);
      }
      text.remove_prefix(1);
      continue;
    }
    char32_t rune = 0;
    const std::size_t length = DecodeUtf8(text, rune);
    if (length == 0) {
      if (c <= 0x9F) {
        out += "\\x";
        AppendHex(out, c, 2);
      } else {
        out += static_cast<char>(c);
      }
      text.remove_prefix(1);
    } else {
      if (rune <= 0x9F) {
        out += "\\u";
        AppendHex(out, rune, 4);
      } else {
        out.append(text.substr(0, length));
      }
      text.remove_prefix(length);
    }
  }
  return out;
}

}  // namespace text

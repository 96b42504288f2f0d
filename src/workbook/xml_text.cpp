// Text rules of SpreadsheetML: XML escaping, blank preservation, the _xHHHH_ escape, and numbers.
#include "workbook/xml_text.hpp"

#include <array>
#include <charconv>

namespace workbook {
namespace {

bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

// "_xHHHH" at the start of `s`, the part of an escape before its closing underscore.
bool IsEscapeHeadAt(std::string_view s) {
  return s.size() >= 6 && s[0] == '_' && s[1] == 'x' && IsHex(s[2]) && IsHex(s[3]) && IsHex(s[4]) && IsHex(s[5]);
}

// _xHHHH_ at the start of `s`: Excel reads any such run as the character HHHH.
bool IsEscapeAt(std::string_view s) { return IsEscapeHeadAt(s) && s.size() >= 7 && s[6] == '_'; }

// U+FFFE or U+FFFF at the start of `s`: XML 1.0 cannot hold them.
bool IsNonCharacterAt(std::string_view s) {
  return s.size() >= 3 && static_cast<unsigned char>(s[0]) == 0xEF && static_cast<unsigned char>(s[1]) == 0xBF &&
         (static_cast<unsigned char>(s[2]) == 0xBE || static_cast<unsigned char>(s[2]) == 0xBF);
}

// True when the character at the start of `s` is stored as _xHHHH_.
bool StoredAsEscape(std::string_view s) {
  if (s.empty()) return false;
  const auto c = static_cast<unsigned char>(s[0]);
  return (c < 0x20 && c != '\t' && c != '\n') || IsNonCharacterAt(s);
}

void AppendEscape(std::string& out, unsigned code) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const char buffer[7] = {
      '_', 'x', kHex[(code >> 12) & 15], kHex[(code >> 8) & 15], kHex[(code >> 4) & 15], kHex[code & 15], '_'};
  out.append(buffer, 7);
}

// Bytes that may need more than copying: markup, '_' (start of a literal escape), control
// characters but tab and line feed, and 0xEF (start of U+FFFE/U+FFFF).
constexpr std::array<bool, 256> MakeSpecial() {
  std::array<bool, 256> table{};
  for (int c = 0; c < 0x20; ++c) table[c] = c != '\t' && c != '\n';
  table['&'] = table['<'] = table['>'] = table['_'] = table[0xEF] = true;
  return table;
}
constexpr std::array<bool, 256> kSpecial = MakeSpecial();

}  // namespace

void AppendText(std::string& out, std::string_view text) {
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) {
    const char* run = p;
    while (p < end && !kSpecial[static_cast<unsigned char>(*p)]) ++p;
    out.append(run, p);
    if (p == end) break;
    const std::string_view rest(p, static_cast<std::size_t>(end - p));
    const auto c = static_cast<unsigned char>(*p);
    switch (c) {
      case '&': out.append("&amp;"); break;
      case '<': out.append("&lt;"); break;
      case '>': out.append("&gt;"); break;
      case '_': {
        // A reader takes "_xHHHH" followed by "_" for an escape, so such an underscore is escaped
        // itself; what follows starts with "_" when it is "_" or a character stored as _xHHHH_.
        const bool escape_follows = IsEscapeHeadAt(rest) && (IsEscapeAt(rest) || StoredAsEscape(rest.substr(6)));
        if (escape_follows) {
          out.append("_x005F_");
        } else {
          out.push_back('_');
        }
        break;
      }
      case 0xEF:
        if (IsNonCharacterAt(rest)) {
          AppendEscape(out, static_cast<unsigned char>(p[2]) == 0xBE ? 0xFFFE : 0xFFFF);
          p += 2;
        } else {
          out.push_back(static_cast<char>(c));
        }
        break;
      default:  // control characters, carriage return included: XML parsers would drop or fold them
        AppendEscape(out, c);
        break;
    }
    ++p;
  }
}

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

void AppendNumber(std::string& out, std::uint64_t n) {
  char buffer[24];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, n);
  out.append(buffer, end);
}

}  // namespace workbook

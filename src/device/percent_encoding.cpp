// Percent-encoding.
#include "device/percent_encoding.hpp"

namespace device {
namespace {

bool Unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         c == '.' || c == '~';
}

}  // namespace

void AppendPercentEncoded(std::string& out, std::string_view text, char from, char to) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (char ch : text) {
    // Taken as unsigned because a negative char would make c >> 4 a negative index into kHex; byte
    // 0xC3 gives 12 and 3, so "%C3".
    const auto c = static_cast<unsigned char>(ch);
    // Tested before Unreserved, so the replacement wins even over a byte that would otherwise
    // stay.
    if (ch == from) {
      out += to;
    } else if (Unreserved(c)) {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
}

}  // namespace device

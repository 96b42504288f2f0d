// Query string encoding.
#include "device/query.hpp"

#include <string_view>

namespace device {
namespace {

bool Unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         c == '.' || c == '~';
}

void AppendEscaped(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    if (Unreserved(c)) {
      out += ch;
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
}

}  // namespace

std::string EncodeQuery(const QueryParameters& parameters) {
  std::string out;
  for (const auto& [key, values] : parameters) {
    for (const std::string& value : values) {
      if (!out.empty()) out += '&';
      AppendEscaped(out, key);
      out += '=';
      AppendEscaped(out, value);
    }
  }
  return out;
}

}  // namespace device

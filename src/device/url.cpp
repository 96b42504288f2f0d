// Percent-encoding, path segments and query strings.
#include "device/url.hpp"

namespace device {
namespace {

bool Unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         c == '.' || c == '~';
}

}  // namespace

void AppendPercentEncoded(std::string& out, std::string_view text, char from, char to) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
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

std::string PathSegment(std::string_view full_path) {
  // "." and ".." are dot segments to every URL resolver; escaped, they are just a name.
  if (full_path == ".") return "%2E";
  if (full_path == "..") return "%2E%2E";
  std::string out;
  out.reserve(full_path.size());
  AppendPercentEncoded(out, full_path, '/', '~');
  return out;
}

std::string EncodeQuery(const QueryParameters& parameters) {
  std::string out;
  for (const auto& [key, values] : parameters) {
    for (const std::string& value : values) {
      if (!out.empty()) out += '&';
      AppendPercentEncoded(out, key, ' ', '+');
      out += '=';
      AppendPercentEncoded(out, value, ' ', '+');
    }
  }
  return out;
}

}  // namespace device

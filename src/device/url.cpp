// A full path as one request path segment.
#include "device/url.hpp"

namespace device {
namespace {

bool Unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         c == '.' || c == '~';
}

}  // namespace

std::string PathSegment(std::string_view full_path) {
  // "." and ".." are dot segments to every URL resolver; escaped, they are just a name.
  if (full_path == ".") return "%2E";
  if (full_path == "..") return "%2E%2E";
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(full_path.size());
  for (const char ch : full_path) {
    const auto c = static_cast<unsigned char>(ch);
    if (ch == '/') {
      out += '~';
    } else if (Unreserved(c)) {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

}  // namespace device

// Full paths as request path segments.
#include "device/path_segment.hpp"

namespace device {

std::string PathSegment(std::string_view full_path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  // "." and ".." are dot segments to every URL resolver; escaped, they are just a name.
  if (full_path == "." || full_path == "..") {
    std::string dots;
    for (size_t i = 0; i < full_path.size(); ++i) dots += "%2E";
    return dots;
  }
  std::string out;
  out.reserve(full_path.size());
  for (char ch : full_path) {
    auto c = static_cast<unsigned char>(ch);
    if (c == '/') {
      out += '~';
    } else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
               c == '.' || c == '_' || c == '~') {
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

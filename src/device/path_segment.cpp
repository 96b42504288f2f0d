// Full paths as request path segments.
#include "device/path_segment.hpp"

#include "device/percent_encoding.hpp"

namespace device {

std::string PathSegment(std::string_view full_path) {
  // "." and ".." are dot segments to every URL resolver; escaped, they are just a name.
  if (full_path == ".") return "%2E";
  if (full_path == "..") return "%2E%2E";
  std::string out;
  out.reserve(full_path.size());
  AppendPercentEncoded(out, full_path, '/', '~');
  return out;
}

}  // namespace device

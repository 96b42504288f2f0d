// The part of a request URL we make from a name: a full path as one percent-encoded path segment.
#pragma once

#include <string>
#include <string_view>

namespace device {

// The device's form of a full path inside a request path: every "/" becomes "~" (a leading one
// too), so "/part1/f1/pool_a" gives "~part1~f1~pool_a" and a bare "pool_a" stays as it is. Every
// byte other than ASCII letters, digits, "-", ".", "_" and "~" becomes "%HH" (upper-case hex), and
// the dot segments "." and ".." have their dots as "%2E", so no name can leave its segment or
// start a query.
std::string PathSegment(std::string_view full_path);

}  // namespace device

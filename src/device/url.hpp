// The parts of a request URL we make from names: path segments and query strings, percent-encoded.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace device {

// Appends `text` to `out`: ASCII letters, digits and "-", "_", ".", "~" stay, each `from` byte
// becomes `to` (a query's blank its "+", a full path's "/" the device's "~"), and every other byte
// becomes "%HH" with upper-case hex digits.
void AppendPercentEncoded(std::string& out, std::string_view text, char from, char to);

// The device's form of a full path inside a request path: every "/" becomes "~" (a leading one
// too), so "/part1/f1/pool_a" gives "~part1~f1~pool_a" and a bare "pool_a" stays as it is. Every
// byte other than ASCII letters, digits, "-", ".", "_" and "~" becomes "%HH" (upper-case hex), and
// a segment of only dots has its dots as "%2E", so no name can leave its segment or start a query.
std::string PathSegment(std::string_view full_path);

using QueryParameters = std::map<std::string, std::vector<std::string>>;

// Keys in ascending byte order, one "key=value" pair per value in the given order, joined by
// "&". In keys and values ASCII letters, digits and "-", "_", ".", "~" stay, a blank becomes
// "+", every other byte "%HH" with upper-case hex digits.
std::string EncodeQuery(const QueryParameters& parameters);

}  // namespace device

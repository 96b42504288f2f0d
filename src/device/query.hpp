// Query strings for listing requests.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace device {

using QueryParameters = std::map<std::string, std::vector<std::string>>;

// Keys in ascending byte order, one "key=value" pair per value in the given order, joined by
// "&". In keys and values ASCII letters, digits and "-", "_", ".", "~" stay, a blank becomes
// "+", every other byte "%HH" with upper-case hex digits.
std::string EncodeQuery(const QueryParameters& parameters);

}  // namespace device

// Percent-encoding of texts for request paths and query strings.
#pragma once

#include <string>
#include <string_view>

namespace device {

// Appends `text` to `out`: ASCII letters, digits and "-", "_", ".", "~" stay, each `from` byte
// becomes `to` (a query's blank its "+", a full path's "/" the device's "~"), and every other byte
// becomes "%HH" with upper-case hex digits.
void AppendPercentEncoded(std::string& out, std::string_view text, char from, char to);

}  // namespace device

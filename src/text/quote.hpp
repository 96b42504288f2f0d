// Quoting a text for a message (an option's default in the usage text, a device text in an error),
// so that blanks, quotes and control characters in it stay visible on one line.
#pragma once

#include <string>
#include <string_view>

namespace text {

// `text` between double quotes: a backslash before `"` and `\`; \a \b \f \n \r \t \v for those
// controls, \xHH (lower-case hex) for other ASCII controls, DEL and bytes that are not UTF-8;
// \uHHHH or \UHHHHHHHH for non-printing characters (C1 controls, format characters, private use,
// separators other than the ASCII blank); every other character as it is.
std::string Quote(std::string_view text);

}  // namespace text

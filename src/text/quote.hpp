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

// `text` safe to write to a terminal: every C0 control but the newline (the tab included), DEL,
// and the C1 controls U+0080 to U+009F written as Quote writes them unnamed, \xHH, or \u00HH for
// a C1 control in UTF-8; a byte 0x80 to 0x9F that is not part of a UTF-8 character is one too on a
// terminal that reads 8-bit controls, and becomes \xHH. The characters that reorder or hide the
// rest of a line are written \uHHHH: the bidirectional controls U+202A to U+202E and U+2066 to
// U+2069, U+061C, and the invisible U+200B to U+200F and U+FEFF. Every other byte stays as it is,
// so a text without those comes back unchanged.
std::string EscapeControls(std::string_view text);

// EscapeControls with each newline a blank: an outside text shown within one line of the
// program's output (a report, a command-line error).
std::string EscapeControlsInLine(std::string_view text);

}  // namespace text

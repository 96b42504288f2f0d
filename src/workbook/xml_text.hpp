// Text rules of SpreadsheetML: XML escaping, blank preservation, the _xHHHH_ escape, and numbers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace workbook {

// The first line of every part.
inline constexpr std::string_view kXmlDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

// Appends `text` escaped for element content: & < > become entities, characters that XML 1.0
// cannot hold (controls other than tab and line feed, carriage return, U+FFFE, U+FFFF) become
// _xHHHH_, and the underscore of a literal _xHHHH becomes _x005F_ wherever the stored form goes on
// with "_", so that a reader gives back every text as written.
void AppendText(std::string& out, std::string_view text);
// True when <t> needs xml:space="preserve": the text starts or ends with a space, tab or line end.
bool NeedsPreserve(std::string_view text);
// Appends a whole <t> element (with xml:space="preserve" where needed) holding `text`.
void AppendTElement(std::string& out, std::string_view text);

// Appends `n` in decimal.
void AppendNumber(std::string& out, std::uint64_t n);

}  // namespace workbook

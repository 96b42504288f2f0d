// Text rules of SpreadsheetML: XML escaping, blank preservation, the _xHHHH_ escape and UTF-8 repair.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace workbook {

// Cells hold at most this many bytes of text; Excel refuses longer shared strings.
inline constexpr std::size_t kMaxCellTextBytes = 32767;

// Appends `text` escaped for element content: & < > become entities, characters that XML 1.0
// cannot hold become _xHHHH_, and a literal _xHHHH_ becomes _x005F_xHHHH_ so it reads back as written.
void AppendText(std::string& out, std::string_view text);
// As AppendText, with " escaped too, for a double-quoted attribute value.
void AppendAttr(std::string& out, std::string_view text);
// True when <t> needs xml:space="preserve": the text starts or ends with a space, tab or line end.
bool NeedsPreserve(std::string_view text);
// Appends a whole <t> element (with xml:space="preserve" where needed) holding `text`.
void AppendTElement(std::string& out, std::string_view text);

// Undoes the _xHHHH_ escape of text that an XML parser has already unescaped.
std::string DecodeEscapes(std::string_view text);
// Undoes XML entities (the five named ones and numeric references) in raw element content.
std::string DecodeEntities(std::string_view raw);

// True when `text` is well-formed UTF-8 (no overlong forms, surrogates or code points past U+10FFFF).
bool IsValidUtf8(std::string_view text);
// Each byte that is not part of a well-formed UTF-8 sequence becomes U+FFFD; Excel drops the
// whole shared-strings part when one string is not valid UTF-8.
std::string RepairUtf8(std::string_view text);
// The longest prefix of valid UTF-8 `text` of at most `limit` bytes that does not split a character.
std::string_view CutUtf8(std::string_view text, std::size_t limit);

}  // namespace workbook

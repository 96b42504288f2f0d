// Text rules of SpreadsheetML: XML escaping, blank preservation, the _xHHHH_ escape and UTF-8 repair.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace workbook {

// Cells hold at most this many bytes of text; Excel refuses longer shared strings.
inline constexpr std::size_t kMaxCellTextBytes = 32767;

// Appends `text` escaped for element content: & < > become entities, characters that XML 1.0
// cannot hold (controls other than tab and line feed, carriage return, U+FFFE, U+FFFF) become
// _xHHHH_, and the underscore of a literal _xHHHH becomes _x005F_ wherever the stored form goes on
// with "_", so that every text reads back as written.
void AppendText(std::string& out, std::string_view text);
// As AppendText, with " escaped too and tab and line feed as character references, for a
// double-quoted attribute value (a parser would fold them to blanks).
void AppendAttr(std::string& out, std::string_view text);
// True when <t> needs xml:space="preserve": the text starts or ends with a space, tab or line end.
bool NeedsPreserve(std::string_view text);
// Appends a whole <t> element (with xml:space="preserve" where needed) holding `text`.
void AppendTElement(std::string& out, std::string_view text);

// Undoes the _xHHHH_ escape of text whose XML entities are already undone.
std::string DecodeEscapes(std::string_view text);
// The text that AppendText or AppendAttr stored as `stored`: the entities they write (&amp; &lt;
// &gt; &quot; &#9; &#10;) and then the _xHHHH_ escapes undone. False, with `out` unspecified, for
// any other use of "&".
bool UnescapeText(std::string_view stored, std::string& out);

// True when `text` is well-formed UTF-8 (no overlong forms, surrogates or code points past U+10FFFF).
bool IsValidUtf8(std::string_view text);
// Each byte that is not part of a well-formed UTF-8 sequence becomes U+FFFD; Excel drops the
// whole shared-strings part when one string is not valid UTF-8.
std::string RepairUtf8(std::string_view text);
// The longest prefix of valid UTF-8 `text` of at most `limit` bytes that does not split a character.
std::string_view CutUtf8(std::string_view text, std::size_t limit);

}  // namespace workbook

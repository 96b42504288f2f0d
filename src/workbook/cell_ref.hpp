// Cell references such as "D7" and ranges such as "A1:L4", as the worksheet and workbook parts
// write them and the worksheet reads them back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "workbook/sheet_layout.hpp"

namespace workbook {

// Column letters in capitals ("A" .. "XFD") as a column number; 0 when they are not that.
std::uint32_t ParseColumnName(std::string_view letters);
// "A" for 1, "Z" for 26, "AA" for 27; appended to `out`.
void AppendColumnName(std::string& out, std::uint32_t column);

// "A1" for a range of one cell, "A1:L4" otherwise; with `absolute`, "$A$1" and "$A$1:$L$4".
std::string FormatRange(const CellRange& range, bool absolute = false);
// The range that FormatRange (not absolute) writes as `text`; nullopt for any other text,
// including references past XFD1048576 and ranges whose first cell is not their top left one.
std::optional<CellRange> ParseRange(std::string_view text);

}  // namespace workbook

// Cell references such as "D7" and ranges such as "A1:L4", as the worksheet and workbook parts
// write them.
#pragma once

#include <cstdint>
#include <string>

#include "workbook/sheet_layout.hpp"

namespace workbook {

// "A" for 1, "Z" for 26, "AA" for 27; appended to `out`.
void AppendColumnName(std::string& out, std::uint32_t column);

// "A1" for a range of one cell, "A1:L4" otherwise; with `absolute`, "$A$1" and "$A$1:$L$4".
std::string FormatRange(const CellRange& range, bool absolute = false);

}  // namespace workbook

// Cell references such as "D7": column letters and a row number, as worksheets write them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "error.hpp"

namespace workbook {

inline constexpr std::uint32_t kMaxRows = 1048576;
inline constexpr std::uint32_t kMaxColumns = 16384;  // XFD

struct CellRef {
  std::uint32_t row = 0;     // 1-based
  std::uint32_t column = 0;  // 1-based: A is 1
};

// Reads "A1" .. "XFD1048576" (letters in either case, no "$", no leading zeros).
// Errors: "invalid cell reference \"REF\"", "row of cell reference REF exceeds maximum limit 1048576".
Result<CellRef> ParseCellRef(std::string_view ref);
// Reads a column name alone ("A" .. "XFD"); 0 when it is not one.
std::uint32_t ParseColumnName(std::string_view letters);
// "A" for 1, "Z" for 26, "AA" for 27; appended to `out`.
void AppendColumnName(std::string& out, std::uint32_t column);
std::string ColumnName(std::uint32_t column);
std::string FormatCellRef(CellRef ref);

}  // namespace workbook

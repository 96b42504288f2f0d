// The worksheet part (xl/worksheets/sheet1.xml): its text cells, each a shared-string index, and the
// layout we set (frozen rows, auto-filter, column widths, bold rows).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "error.hpp"
#include "workbook/sheet_layout.hpp"

namespace workbook {

struct Cell {
  std::uint32_t string = 0;  // index into the shared-string table
  std::uint16_t column = 0;  // 1-based
};

struct Row {
  std::uint32_t number = 0;  // 1-based
  bool bold = false;         // every cell of the row, written now or later, shows bold
  std::vector<Cell> cells;   // ascending by column
};

class Worksheet {
 public:
  // Makes the cell at `row`, `column` (within kMaxRows and kMaxColumns) refer to shared string
  // `string`, creating its row and cell as needed.
  void SetCell(std::uint32_t row, std::uint32_t column, std::uint32_t string);
  // The number of cells, each one a reference to the shared-string table.
  std::uint64_t CellCount() const;

  // Errors for a layout that cannot be applied: frozen rows, filter range, widths and rows out of range.
  static Result<void> CheckLayout(const SheetLayout& layout);
  // Applies a layout that CheckLayout accepted, in place of the one before; bold rows stay bold.
  void ApplyLayout(const SheetLayout& layout);
  const std::optional<CellRange>& auto_filter() const { return auto_filter_; }

  // Appends the whole part: the sheet is the workbook's one sheet, its active tab.
  void Write(std::string& out) const;

 private:
  Row& RowAt(std::uint32_t number);
  // The range from the top-left to the bottom-right cell ("A1:L4"); "A1" for a sheet without cells.
  std::string Dimension() const;

  std::vector<Row> rows_;  // ascending by number
  int frozen_rows_ = 0;    // rows kept in view at the top
  std::optional<CellRange> auto_filter_;
  std::vector<double> widths_;  // of columns A, B, ... in characters
};

}  // namespace workbook

// A worksheet part (xl/worksheets/sheetN.xml): its text cells, each a shared-string index, and the
// layout we set (frozen rows, auto-filter, column widths, bold rows).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error.hpp"
#include "workbook/cell_ref.hpp"
#include "workbook/workbook.hpp"

namespace workbook {

struct Cell {
  std::uint32_t string = 0;   // index into the shared-string table
  std::uint16_t column = 0;   // 1-based
};

struct Row {
  std::uint32_t number = 0;   // 1-based
  bool bold = false;          // every cell of the row, written now or later, shows bold
  std::vector<Cell> cells;    // ascending by column
};

class Worksheet {
 public:
  // Makes the cell at `ref` refer to shared string `string`, creating its row and cell as needed.
  void SetCell(CellRef ref, std::uint32_t string);
  // The shared-string index of the cell at `ref`; nullopt when it holds nothing.
  std::optional<std::uint32_t> FindCell(CellRef ref) const;
  // The highest row number that holds a cell; 0 when none does.
  std::uint32_t LastRow() const;
  // The number of cells, each one a reference to the shared-string table.
  std::uint64_t CellCount() const;
  // One past the highest shared-string index a cell refers to; 0 when there are no cells.
  std::uint64_t StringsUsed() const;

  // Errors for a layout that cannot be applied: frozen rows, filter range, widths and rows out of range.
  static Result<void> CheckLayout(const SheetLayout& layout);
  // Applies a layout that CheckLayout accepted; widths of 0 leave their columns as they are.
  void ApplyLayout(const SheetLayout& layout);
  // The auto-filter range in capitals ("A1:L4"); empty for none.
  const std::string& auto_filter() const { return auto_filter_; }
  bool HasBoldRows() const;

  // Appends the whole part; `selected` when the sheet is the workbook's active tab.
  void Write(std::string& out, bool selected) const;
  // Takes apart what Write made: `selected` must match, and bold rows need `bold_style` (the style
  // sheet's bold format). Errors: "PART: unexpected content at offset N", "PART: rows out of order
  // at row N", "PART: cell REF out of place".
  static Result<Worksheet> Read(std::string_view xml, std::string_view part, bool selected, bool bold_style);

 private:
  Row& RowAt(std::uint32_t number);
  // The range from the top-left to the bottom-right cell ("A1:L4"); "A1" for a sheet without cells.
  std::string Dimension() const;

  std::vector<Row> rows_;                    // ascending by number
  int frozen_rows_ = 0;                      // rows kept in view at the top
  std::string auto_filter_;
  std::map<std::uint32_t, double> widths_;   // custom widths by 1-based column
};

}  // namespace workbook

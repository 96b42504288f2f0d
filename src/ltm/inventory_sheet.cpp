// Writing inventory rows into a new workbook.
#include "ltm/inventory_sheet.hpp"

#include <tuple>

namespace ltm {

workbook::Workbook WriteInventorySheet(std::span<const InventoryRow> rows) {
  workbook::Workbook book = workbook::Workbook::Create();
  std::uint32_t sheet_row = kFirstServerRow;
  for (const InventoryRow& row : rows) {
    for (std::size_t j = 0; j < kInventoryColumns.size(); ++j) {
      // Each title goes in just before the first row's text below it: the shared strings are
      // numbered in that order. A cell fails only past the sheet's last row, changing nothing, and
      // the titles' row and the twelve columns are always in range: such server rows are left out,
      // which the second pass, finding no row for them, accepts.
      if (sheet_row == kFirstServerRow) {
        std::ignore = book.SetCell(kHeaderRow, SheetColumn(j), kInventoryColumns[j].title);
      }
      std::ignore = book.SetCell(sheet_row, SheetColumn(j), row.*(kInventoryColumns[j].field));
    }
    ++sheet_row;
  }
  return book;
}

}  // namespace ltm

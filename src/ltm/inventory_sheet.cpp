// Writing inventory rows into a new workbook.
#include "ltm/inventory_sheet.hpp"

namespace ltm {

workbook::Workbook WriteInventorySheet(std::span<const InventoryRow> rows) {
  workbook::Workbook book = workbook::Workbook::Create();
  std::uint32_t sheet_row = kFirstServerRow;
  for (const InventoryRow& row : rows) {
    for (std::size_t j = 0; j < kInventoryColumns.size(); ++j) {
      // Each title goes in just before the first row's text below it: the shared strings are
      // numbered in that order.
      if (sheet_row == kFirstServerRow) (void)book.SetCell(kHeaderRow, SheetColumn(j), kInventoryColumns[j].title);
      // A cell fails only past the sheet's last row; such rows are left out.
      (void)book.SetCell(sheet_row, SheetColumn(j), row.*(kInventoryColumns[j].field));
    }
    ++sheet_row;
  }
  return book;
}

}  // namespace ltm

// Writing inventory rows into a new workbook.
#include "ltm/inventory_sheet.hpp"

#include "workbook/cell_ref.hpp"

namespace ltm {

Result<void> SetInventoryCell(workbook::Workbook& book, std::uint32_t row, std::uint32_t column,
                              std::string_view text) {
  return book.SetCellText(kInventorySheet, workbook::FormatCellRef({row, column}), text);
}

std::optional<std::string> InventoryCell(const workbook::Workbook& book, std::uint32_t row, std::uint32_t column) {
  return book.CellText(kInventorySheet, workbook::FormatCellRef({row, column}));
}

workbook::Workbook WriteInventorySheet(std::span<const InventoryRow> rows) {
  workbook::Workbook book = workbook::Workbook::Create();
  std::uint32_t sheet_row = kFirstServerRow;
  for (const InventoryRow& row : rows) {
    for (std::size_t j = 0; j < kInventoryColumns.size(); ++j) {
      // Each title goes in just before the first row's text below it: the shared strings are
      // numbered in that order.
      if (sheet_row == kFirstServerRow) (void)SetInventoryCell(book, kHeaderRow, SheetColumn(j), kInventoryColumns[j].title);
      // A cell fails only past the sheet's last row; such rows are left out.
      (void)SetInventoryCell(book, sheet_row, SheetColumn(j), row.*(kInventoryColumns[j].field));
    }
    ++sheet_row;
  }
  return book;
}

}  // namespace ltm

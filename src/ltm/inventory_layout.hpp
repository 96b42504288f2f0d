// How the inventory sheet looks when opened: the header row frozen, bold and filtered, and
// columns as wide as their texts. None of it changes a cell.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "ltm/inventory_row.hpp"
#include "workbook/workbook.hpp"

namespace ltm {

// The width of one column, grown by the texts it shows. Texts are measured in characters (UTF-8
// continuation bytes start none), each once, as it is offered.
class ColumnWidth {
 public:
  void Fit(std::string_view text);
  // The words as the cell shows them, joined with one blank (JoinWithBlanks).
  void FitJoined(std::span<const std::string> words);
  // Room for the longest text and a filter button, at least 8 and at most 80 characters (longer
  // texts wrap out of view rather than push every other column off the screen).
  double Width() const;

 private:
  std::size_t characters_ = 0;  // of the longest text offered
};

// Lays out the sheet written from `rows`: the header and every text of the rows decide the
// widths. Nothing for an empty list, which has no header to freeze or filter.
void LayOutInventorySheet(workbook::Workbook& book, std::span<const InventoryRow> rows);

// After the profiles column has been filled: column G as wide as its header and `profiles`, the
// texts written into it, need; the other columns keep their widths. The rest of the layout is
// set again with it, since a sheet's layout is set as a whole. Nothing for a sheet without cells.
void LayOutProfilesColumn(workbook::Workbook& book, ColumnWidth profiles);

}  // namespace ltm

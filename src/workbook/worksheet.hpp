// A worksheet part (xl/worksheets/sheetN.xml): rows and cells modelled, everything else kept as read.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

#include "error.hpp"
#include "workbook/workbook.hpp"

namespace workbook {

enum class CellKind : std::uint8_t {
  kShared,  // a text cell: `value` is its shared-string index
  kRaw,     // any other cell (number, formula, inline string, ...): `value` indexes Worksheet raw cells
};

struct Cell {
  std::uint32_t value = 0;
  std::uint32_t style = 0;    // cell format index; 0 is the default look
  std::uint16_t column = 0;   // 1-based
  CellKind kind = CellKind::kShared;
};

struct Row {
  std::uint32_t number = 0;   // 1-based
  std::uint32_t style = 0;    // format of cells not yet written, when `custom_format`
  bool custom_format = false;
  std::string attributes;     // other attributes as read (height, outline, ...), each with its leading blank
  std::vector<Cell> cells;    // ascending by column
};

class Worksheet {
 public:
  // An empty sheet: no rows, the default view.
  static Worksheet New();
  // Errors: "PART: <what is wrong>".
  static Result<Worksheet> Read(std::string_view xml, std::string_view part);

  // The cell at `row`, `column`, created (with the row's format) when missing.
  Cell& CellAt(std::uint32_t row, std::uint32_t column);
  const Cell* FindCell(std::uint32_t row, std::uint32_t column) const;
  // Drops the kept XML of a raw cell that is being replaced; true when it held a formula.
  bool ReleaseRaw(const Cell& cell);
  const std::string& RawCell(std::uint32_t index) const { return raw_cells_[index]; }

  std::uint32_t LastRow() const;
  // Number of cells that refer to the shared-string table.
  std::uint64_t SharedReferences() const;

  // Marks the first sheet view as selected, or not.
  void SetTabSelected(bool selected);
  // Applies a layout checked by CheckLayout; `bold_style` is the format used for bold rows.
  void ApplyLayout(const SheetLayout& layout, std::uint32_t bold_style);
  // Errors for a layout that cannot be applied: frozen rows, filter range, widths and rows out of range.
  static Result<void> CheckLayout(const SheetLayout& layout);

  // Appends the whole part.
  void Write(std::string& out) const;

  const pugi::xml_document& dom() const { return dom_; }

 private:
  Row& RowAt(std::uint32_t number);
  void SetColumnWidth(std::uint32_t column, double width);
  void SetRawStyle(Cell& cell, std::uint32_t style);

  pugi::xml_document dom_;               // the part without rows: <sheetData> stays, empty
  std::vector<Row> rows_;                // ascending by number
  std::vector<std::string> raw_cells_;   // exact XML of each raw cell
};

}  // namespace workbook

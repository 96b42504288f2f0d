// The worksheet part (xl/worksheets/sheet1.xml): text cells and the layout we set.
#include "workbook/worksheet.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "workbook/cell_ref.hpp"
#include "workbook/styles.hpp"
#include "workbook/xml_text.hpp"

namespace workbook {
namespace {

// Keeps a sheet's cells as sorted rows of sorted columns and prints them as one XML string.
// SetCell and ApplyLayout both reach rows through RowAt, which keeps row numbers ascending and
// unique; Dimension and Write rely on that order and never sort. A layout has to pass CheckLayout
// before ApplyLayout stores it, since neither ApplyLayout nor Write tests the ranges again. The
// text constants are fragments that join up: kSheetView, for one, begins by closing the attribute
// that kDimension leaves open.
constexpr std::string_view kHead =
    "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">";
constexpr std::string_view kDimension = "<dimension ref=\"";
constexpr std::string_view kSheetView = "\"/><sheetViews><sheetView workbookViewId=\"0\"";
constexpr std::string_view kSelected = " tabSelected=\"1\"";  // the one sheet is always the active tab
constexpr std::string_view kFormat = "<sheetFormatPr defaultRowHeight=\"15\"/>";
constexpr std::string_view kTail =
    "<pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" footer=\"0.3\"/>"
    "</worksheet>";
// Both texts spell the format number out, so a changed kBoldStyle stops the build here instead of
// pointing bold rows at another format.
static_assert(kBoldStyle == 1, "the bold texts below name cell format 1");
constexpr std::string_view kBoldRow = " s=\"1\" customFormat=\"1\"";
constexpr std::string_view kBoldCell = " s=\"1\"";
constexpr double kMaxWidth = 255;

void AppendWidth(std::string& out, double width) {
  char buffer[32];
  // to_chars gives the shortest text that reads back as the same double, with a decimal point
  // whatever the locale; 32 bytes hold any such text.
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, width);
  out.append(buffer, end);
}

// What follows the number in <pane ySplit="N": the pane and the selection below `frozen` rows.
std::string PaneTail(int frozen) {
  // The first scrolling row follows the frozen ones: 2 frozen rows give A3.
  const std::string top_left = "A" + std::to_string(frozen + 1);
  return "\" topLeftCell=\"" + top_left + "\" activePane=\"bottomLeft\" state=\"frozen\"/>" +
         "<selection pane=\"bottomLeft\" activeCell=\"" + top_left + "\" sqref=\"" + top_left + "\"/>";
}

bool IsRange(const CellRange& range) {
  return range.first_row >= 1 && range.first_row <= range.last_row && range.last_row <= kMaxRows &&
         range.first_column >= 1 && range.first_column <= range.last_column && range.last_column <= kMaxColumns;
}

}  // namespace

// Filling a sheet from top to bottom takes the first two branches and needs no search. Otherwise a
// binary search finds the place: with rows 2 and 5 present, 3 goes in before 5. The reference
// holds only until a later call adds a row, as the vector may move its elements.
Row& Worksheet::RowAt(std::uint32_t number) {
  if (rows_.empty() || rows_.back().number < number) {
    rows_.emplace_back().number = number;
    return rows_.back();
  }
  if (rows_.back().number == number) return rows_.back();
  auto it = std::lower_bound(rows_.begin(), rows_.end(), number,
                             [](const Row& row, std::uint32_t n) { return row.number < n; });
  if (it == rows_.end() || it->number != number) {
    it = rows_.insert(it, Row{});
    it->number = number;
  }
  return *it;
}

// Works like RowAt, one level down. Narrowing the column to 16 bits relies on the caller keeping
// it within kMaxColumns. A cell already at the column stays in place and only its string index
// changes.
void Worksheet::SetCell(std::uint32_t row, std::uint32_t column_number, std::uint32_t string) {
  std::vector<Cell>& cells = RowAt(row).cells;
  const auto column = static_cast<std::uint16_t>(column_number);
  if (cells.empty() || cells.back().column < column) {
    cells.push_back({string, column});
    return;
  }
  auto it = std::lower_bound(cells.begin(), cells.end(), column,
                             [](const Cell& cell, std::uint16_t c) { return cell.column < c; });
  if (it == cells.end() || it->column != column) it = cells.insert(it, Cell{0, column});
  it->string = string;
}

std::uint64_t Worksheet::CellCount() const {
  std::uint64_t n = 0;
  for (const Row& row : rows_) n += row.cells.size();
  return n;
}

Result<void> Worksheet::CheckLayout(const SheetLayout& layout) {
  // kMaxRows itself is refused because the pane names row frozen + 1, which must still exist.
  if (layout.frozen_rows < 0 || layout.frozen_rows >= static_cast<int>(kMaxRows)) {
    return Fail("frozen rows " + std::to_string(layout.frozen_rows) + " out of range");
  }
  if (layout.auto_filter && !IsRange(*layout.auto_filter)) {
    const CellRange& range = *layout.auto_filter;
    return Fail("invalid auto filter range: rows " + std::to_string(range.first_row) + " to " +
                std::to_string(range.last_row) + ", columns " + std::to_string(range.first_column) + " to " +
                std::to_string(range.last_column));
  }
  if (layout.column_widths.size() > kMaxColumns) return Fail("too many column widths");
  for (const double width : layout.column_widths) {
    // NaN fails both comparisons, so it needs its own test.
    if (std::isnan(width) || width < 0 || width > kMaxWidth) return Fail("column width out of range");
  }
  for (const int row : layout.bold_rows) {
    if (row < 1 || row > static_cast<int>(kMaxRows)) return Fail("bold row " + std::to_string(row) + " out of range");
  }
  return {};
}

void Worksheet::ApplyLayout(const SheetLayout& layout) {
  frozen_rows_ = layout.frozen_rows;
  auto_filter_ = layout.auto_filter;
  widths_ = layout.column_widths;
  // Bold is only switched on here, and a row that does not exist yet is created empty so that
  // later cells find the flag.
  for (const int number : layout.bold_rows) RowAt(static_cast<std::uint32_t>(number)).bold = true;
}

// Cells in row 2 at columns 2 and 4 and in row 5 at column 1 give rows 2 to 5, columns 1 to 4. The
// sort order puts each row's extremes at front and back; bold rows without cells are passed over.
std::string Worksheet::Dimension() const {
  std::uint32_t min_column = kMaxColumns + 1;
  std::uint32_t max_column = 0;
  std::uint32_t min_row = 0;
  std::uint32_t max_row = 0;
  for (const Row& row : rows_) {
    if (row.cells.empty()) continue;
    min_column = std::min<std::uint32_t>(min_column, row.cells.front().column);
    max_column = std::max<std::uint32_t>(max_column, row.cells.back().column);
    if (min_row == 0) min_row = row.number;
    max_row = row.number;
  }
  if (max_row == 0) return "A1";
  return FormatRange({min_row, min_column, max_row, max_column});
}

void Worksheet::Write(std::string& out) const {
  const std::uint64_t cells = CellCount();
  out.reserve(out.size() + 1024 + widths_.size() * 64 + rows_.size() * 40 + cells * 40);
  out.append(kXmlDeclaration).append(kHead).append(kDimension).append(Dimension());
  out.append(kSheetView).append(kSelected);
  if (frozen_rows_ > 0) {
    out.append("><pane ySplit=\"").append(std::to_string(frozen_rows_)).append(PaneTail(frozen_rows_));
    out.append("</sheetView></sheetViews>");
  } else {
    out.append("/></sheetViews>");
  }
  out.append(kFormat);
  // The schema wants at least one col inside cols, so an empty list leaves the element out.
  if (!widths_.empty()) {
    out.append("<cols>");
    for (std::size_t i = 0; i < widths_.size(); ++i) {
      out.append("<col min=\"");
      AppendNumber(out, i + 1);
      out.append("\" max=\"");
      AppendNumber(out, i + 1);
      out.append("\" width=\"");
      AppendWidth(out, widths_[i]);
      out.append("\" customWidth=\"1\"/>");
    }
    out.append("</cols>");
  }
  if (rows_.empty()) {
    out.append("<sheetData/>");
  } else {
    out.append("<sheetData>");
    for (const Row& row : rows_) {
      char number[16];
      const auto [number_end, ec] = std::to_chars(number, number + sizeof number, row.number);
      const std::string_view row_number(number, static_cast<std::size_t>(number_end - number));
      out.append("<row r=\"").append(row_number).push_back('"');
      if (row.bold) out.append(kBoldRow);
      if (row.cells.empty()) {
        out.append("/>");
        continue;
      }
      out.push_back('>');
      for (const Cell& cell : row.cells) {
        out.append("<c r=\"");
        AppendColumnName(out, cell.column);
        out.append(row_number).push_back('"');
        // A row's format reaches only cells absent from the file, so each cell present has to
        // carry it too.
        if (row.bold) out.append(kBoldCell);
        out.append(" t=\"s\"><v>");
        AppendNumber(out, cell.string);
        out.append("</v></c>");
      }
      out.append("</row>");
    }
    out.append("</sheetData>");
  }
  // The schema puts autoFilter after sheetData and before pageMargins, with which kTail opens.
  if (auto_filter_) out.append("<autoFilter ref=\"").append(FormatRange(*auto_filter_)).append("\"/>");
  out.append(kTail);
}

}  // namespace workbook

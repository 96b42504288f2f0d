// The inventory sheet's layout.
#include "ltm/inventory_layout.hpp"

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "ltm/inventory_sheet.hpp"

namespace ltm {
namespace {

constexpr double kMinWidth = 8;
constexpr double kMaxWidth = 80;
constexpr double kPadding = 3;  // the filter button sits in the header cell

std::size_t CharacterCount(std::string_view text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// The one layout of the inventory sheet; a width of 0 leaves that column as it is.
void SetLayout(workbook::Workbook& book, int last_row, std::vector<double> widths) {
  workbook::SheetLayout layout;
  layout.frozen_rows = 1;
  layout.auto_filter = workbook::CellRange{kHeaderRow, 1, static_cast<std::uint32_t>(last_row),
                                           SheetColumn(kInventoryColumns.size() - 1)};
  layout.column_widths = std::move(widths);
  layout.bold_rows = {1};
  // Fails, changing nothing, only when the filter would end past the sheet's last row, for a sheet
  // whose servers ran past it: that sheet keeps its cells and is saved without a layout.
  std::ignore = book.SetLayout(layout);
}

}  // namespace

void ColumnWidth::Fit(std::string_view text) {
  if (text.size() <= characters_) return;  // bytes bound characters from above
  characters_ = std::max(characters_, CharacterCount(text));
}

void ColumnWidth::FitJoined(std::span<const std::string> words) {
  std::size_t bytes = words.empty() ? 0 : words.size() - 1;  // the blanks between words
  for (const std::string& word : words) bytes += word.size();
  if (bytes <= characters_) return;
  std::size_t characters = words.empty() ? 0 : words.size() - 1;
  for (const std::string& word : words) characters += CharacterCount(word);
  characters_ = std::max(characters_, characters);
}

double ColumnWidth::Width() const {
  return std::clamp(static_cast<double>(characters_) + kPadding, kMinWidth, kMaxWidth);
}

void LayOutInventorySheet(workbook::Workbook& book, std::span<const InventoryRow> rows) {
  if (rows.empty()) return;
  std::vector<double> widths;
  widths.reserve(kInventoryColumns.size());
  for (const Column& column : kInventoryColumns) {
    ColumnWidth width;
    width.Fit(column.title);
    for (const InventoryRow& row : rows) width.Fit(row.*(column.field));
    widths.push_back(width.Width());
  }
  SetLayout(book, static_cast<int>(rows.size()) + 1, std::move(widths));
}

void LayOutProfilesColumn(workbook::Workbook& book, ColumnWidth profiles) {
  const int last_row = static_cast<int>(book.LastRow());
  if (last_row < 1) return;
  profiles.Fit(kInventoryColumns[kProfilesColumn].title);
  std::vector<double> widths(kProfilesColumn + 1, 0);
  widths[kProfilesColumn] = profiles.Width();
  SetLayout(book, last_row, std::move(widths));
}

}  // namespace ltm

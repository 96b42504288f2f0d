// The inventory sheet's layout.
#include "ltm/inventory_layout.hpp"

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

namespace ltm {
namespace {

constexpr double kMinWidth = 8;
constexpr double kMaxWidth = 80;
constexpr double kPadding = 3;  // the filter button sits in the header cell
constexpr std::size_t kProfilesColumn = 6;  // G

std::size_t CharacterCount(std::string_view text) {
  // UTF-8 continuation bytes do not start a character.
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

std::string FilterRange(std::size_t columns, int last_row) {
  return std::string("A1:") + static_cast<char>('A' + columns - 1) + std::to_string(last_row);
}

}  // namespace

double ColumnWidthFor(std::string_view longest) {
  return std::clamp(static_cast<double>(CharacterCount(longest)) + kPadding, kMinWidth, kMaxWidth);
}

void LayOutInventorySheet(workbook::Workbook& book, std::span<const VirtualServer> rows) {
  if (rows.empty()) return;
  const auto fields = VirtualServer::Fields();
  std::vector<double> widths;
  widths.reserve(fields.size());
  for (const RecordField<VirtualServer>& field : fields) {
    const std::string title = sheet_writer_detail::ColumnTitle(field.tag);
    std::string_view longest = title;
    std::size_t longest_count = CharacterCount(longest);
    for (const VirtualServer& row : rows) {
      const std::string& text = row.*(field.value);
      if (text.size() <= longest_count) continue;  // bytes bound characters from above
      if (const std::size_t count = CharacterCount(text); count > longest_count) {
        longest = text;
        longest_count = count;
      }
    }
    widths.push_back(ColumnWidthFor(longest));
  }
  workbook::SheetLayout layout;
  layout.frozen_rows = 1;
  layout.auto_filter = FilterRange(fields.size(), static_cast<int>(rows.size()) + 1);
  layout.column_widths = std::move(widths);
  layout.bold_rows = {1};
  (void)book.SetSheetLayout(kInventorySheet, layout);
}

void LayOutProfilesColumn(workbook::Workbook& book, std::string_view longest_profiles) {
  const int last_row = book.LastRow(kInventorySheet);
  if (last_row < 1) return;
  const std::string header = sheet_writer_detail::ColumnTitle(VirtualServer::Fields()[kProfilesColumn].tag);
  workbook::SheetLayout layout;
  layout.frozen_rows = 1;
  layout.auto_filter = FilterRange(VirtualServer::Fields().size(), last_row);
  layout.column_widths.assign(kProfilesColumn + 1, 0);
  layout.column_widths[kProfilesColumn] =
      ColumnWidthFor(CharacterCount(longest_profiles) > header.size() ? longest_profiles : header);
  layout.bold_rows = {1};
  (void)book.SetSheetLayout(kInventorySheet, layout);
}

}  // namespace ltm

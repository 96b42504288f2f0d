// The inventory sheet: its cells and layout from the rows, and its save.
#include "ltm/inventory_sheet.hpp"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace ltm {
namespace {

// The longest workbook path the program accepts.
constexpr std::size_t kMaxPathBytes = 207;

constexpr std::pair<std::string_view, workbook::WorkbookKind> kExtensionKinds[] = {
    {".xlsx", workbook::WorkbookKind::kWorkbook}, {".xlsm", workbook::WorkbookKind::kMacroEnabledWorkbook},
    {".xltx", workbook::WorkbookKind::kTemplate}, {".xltm", workbook::WorkbookKind::kMacroEnabledTemplate},
    {".xlam", workbook::WorkbookKind::kAddIn},
};

// The kind that the path's extension, its text from the last "." after the last "/", names.
std::optional<workbook::WorkbookKind> KindOf(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  const std::size_t dot = path.rfind('.');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return std::nullopt;
  for (const auto& [extension, kind] : kExtensionKinds) {
    if (path.substr(dot) == extension) return kind;
  }
  return std::nullopt;
}

constexpr double kMinWidth = 8;
constexpr double kMaxWidth = 80;
constexpr double kPadding = 3;  // the filter button sits in the header cell

std::size_t CharacterCount(std::string_view text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// The sheet's layout for `rows`, which are not empty: the header and every text decide the widths.
workbook::SheetLayout LayoutOf(std::span<const InventoryRow> rows) {
  workbook::SheetLayout layout;
  layout.frozen_rows = 1;
  layout.auto_filter = workbook::CellRange{kHeaderRow, 1, static_cast<std::uint32_t>(rows.size()) + kHeaderRow,
                                           static_cast<std::uint32_t>(kInventoryColumns.size())};
  for (const Column& column : kInventoryColumns) {
    ColumnWidth width;
    width.Fit(column.title);
    for (const InventoryRow& row : rows) width.Fit(row.*(column.field));
    layout.column_widths.push_back(width.Width());
  }
  layout.bold_rows = {kHeaderRow};
  return layout;
}

}  // namespace

void ColumnWidth::Fit(std::string_view text) {
  if (text.size() <= characters_) return;  // bytes bound characters from above
  characters_ = std::max(characters_, CharacterCount(text));
}

double ColumnWidth::Width() const {
  return std::clamp(static_cast<double>(characters_) + kPadding, kMinWidth, kMaxWidth);
}

Result<workbook::Workbook> WriteInventorySheet(std::span<const InventoryRow> rows) {
  workbook::Workbook book = workbook::Workbook::Create();
  if (rows.empty()) return book;
  std::uint32_t sheet_row = kFirstServerRow;
  for (const InventoryRow& row : rows) {
    for (std::size_t j = 0; j < kInventoryColumns.size(); ++j) {
      const auto column = static_cast<std::uint32_t>(j + 1);
      // Each title goes in just before the first row's text below it: the shared strings are
      // numbered in that order.
      if (sheet_row == kFirstServerRow) {
        if (Result<void> set = book.SetCell(kHeaderRow, column, kInventoryColumns[j].title); !set)
          return std::unexpected(set.error());
      }
      if (Result<void> set = book.SetCell(sheet_row, column, row.*(kInventoryColumns[j].field)); !set) {
        return std::unexpected(set.error());
      }
    }
    ++sheet_row;
  }
  if (Result<void> laid_out = book.SetLayout(LayoutOf(rows)); !laid_out) return std::unexpected(laid_out.error());
  return book;
}

Result<void> SaveInventorySheet(std::span<const InventoryRow> rows, const std::string& path) {
  if (path.size() > kMaxPathBytes) return Fail(std::string(kErrFileNameTooLong));
  const std::optional<workbook::WorkbookKind> kind = KindOf(path);
  if (!kind) return Fail(std::string(kErrUnsupportedExtension));
  Result<workbook::Workbook> book = WriteInventorySheet(rows);
  if (!book) return std::unexpected(book.error());
  return book->Save(path, *kind);
}

}  // namespace ltm

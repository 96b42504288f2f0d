// The inventory sheet: its twelve columns, and the one writer that builds, lays out and saves a
// workbook from the rows, for each of the run's saves.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "error.hpp"
#include "ltm/inventory_row.hpp"
#include "workbook/sheet_layout.hpp"
#include "workbook/workbook.hpp"

namespace ltm {

struct Column {
  std::string_view title;
  std::string InventoryRow::*field;
};

// The columns A to L in order, with the titles of the header row.
inline constexpr std::array<Column, 12> kInventoryColumns{{
    {"partition", &InventoryRow::partition},
    {"virtualservername", &InventoryRow::name},
    {"destination", &InventoryRow::destination},
    {"description", &InventoryRow::description},
    {"source", &InventoryRow::source},
    {"vs_ip_protocol", &InventoryRow::ip_protocol},
    {"profiles", &InventoryRow::profiles},
    {"pool_name", &InventoryRow::pool_name},
    {"pool_members", &InventoryRow::pool_members},
    {"snat_type", &InventoryRow::snat_type},
    {"snat_pool", &InventoryRow::snat_pool},
    {"irules", &InventoryRow::irules},
}};

// Failures of the workbook path, found before the disk is touched.
inline constexpr std::string_view kErrFileNameTooLong = "file name length exceeds maximum limit";
inline constexpr std::string_view kErrUnsupportedExtension = "unsupported workbook extension";

inline constexpr std::uint32_t kHeaderRow = 1;
inline constexpr std::uint32_t kFirstServerRow = 2;
// The most servers one sheet holds, one row each below the header row.
inline constexpr std::size_t kMaxServerRows = workbook::kMaxRows - kHeaderRow;

// The width of one column, grown by the texts it shows. Texts are measured in characters (UTF-8
// continuation bytes start none), each once, as it is offered.
class ColumnWidth {
 public:
  void Fit(std::string_view text);
  // Room for the longest text and a filter button, at least 8 and at most 80 characters (longer
  // texts wrap out of view rather than push every other column off the screen).
  double Width() const;

 private:
  std::size_t characters_ = 0;  // of the longest text offered
};

// A new, unsaved workbook whose sheet "Sheet1" holds the titles in row 1 and the row at position i
// in row i + 2, laid out: the header row frozen, bold and filtered, each column as wide as its
// header and texts need. No cells and no layout when there are no rows. Error: a row past the
// sheet's last ("row N out of range").
Result<workbook::Workbook> WriteInventorySheet(std::span<const InventoryRow> rows);

// Saves WriteInventorySheet(rows) at `path`: the start-up workbook (no rows), the inventory and the
// finished workbook all take this one road. The path must be at most 207 bytes long and end in
// ".xlsx", ".xlsm", ".xltx", ".xltm" or ".xlam" (letter case included), which says what kind of
// workbook the package declares; otherwise kErrFileNameTooLong or kErrUnsupportedExtension,
// checked in that order and before anything is built or written. Other errors: the workbook's
// and its save's.
Result<void> SaveInventorySheet(std::span<const InventoryRow> rows, const std::string& path);

}  // namespace ltm

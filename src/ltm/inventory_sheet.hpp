// The inventory sheet: its twelve columns, and the rows written under their titles.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "ltm/inventory_row.hpp"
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

inline constexpr std::uint32_t kHeaderRow = 1;
inline constexpr std::uint32_t kFirstServerRow = 2;

// The 1-based sheet column of the column at `index` of kInventoryColumns.
constexpr std::uint32_t SheetColumn(std::size_t index) { return static_cast<std::uint32_t>(index + 1); }

// Positions in kInventoryColumns: the two that name a server, and the one the second pass fills.
inline constexpr std::size_t kPartitionColumn = 0;
inline constexpr std::size_t kNameColumn = 1;
inline constexpr std::size_t kProfilesColumn = 6;
static_assert(kInventoryColumns[kPartitionColumn].field == &InventoryRow::partition);
static_assert(kInventoryColumns[kNameColumn].field == &InventoryRow::name);
static_assert(kInventoryColumns[kProfilesColumn].field == &InventoryRow::profiles);

// A new, unsaved workbook whose sheet "Sheet1" holds the titles in row 1 and the row at position i
// in row i + 2; no cells at all when there are no rows.
workbook::Workbook WriteInventorySheet(std::span<const InventoryRow> rows);

}  // namespace ltm

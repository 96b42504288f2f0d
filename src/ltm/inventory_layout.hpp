// How the inventory sheet looks when opened: the header row frozen, bold and filtered, and
// columns as wide as their texts. None of it changes a cell.
#pragma once

#include <span>
#include <string_view>

#include "ltm/virtual_server.hpp"
#include "workbook/workbook.hpp"

namespace ltm {

inline constexpr std::string_view kInventorySheet = "Sheet1";

// The width in characters of a column whose longest text is `longest`: room for the text and a
// filter button, at least 8 and at most 80 (longer texts wrap out of view rather than push every
// other column off the screen).
double ColumnWidthFor(std::string_view longest);

// Lays out the sheet written from `rows`; nothing for an empty list, which has no header to freeze
// or filter.
void LayOutInventorySheet(workbook::Workbook& book, std::span<const VirtualServer> rows);

// After the profiles column has been filled: the same layout over the sheet's rows, with column G
// as wide as `longest_profiles` (or its header) needs.
void LayOutProfilesColumn(workbook::Workbook& book, std::string_view longest_profiles);

}  // namespace ltm

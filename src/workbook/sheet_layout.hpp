// What the one sheet can hold, and how it shows itself when opened.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace workbook {

inline constexpr std::uint32_t kMaxRows = 1048576;
inline constexpr std::uint32_t kMaxColumns = 16384;  // XFD
// Cells hold at most this many bytes of text; Excel refuses longer shared strings.
inline constexpr std::size_t kMaxCellTextBytes = 32767;

// The cells from `first_row`, `first_column` to `last_row`, `last_column`, all 1-based (A is 1).
struct CellRange {
  std::uint32_t first_row = 1;
  std::uint32_t first_column = 1;
  std::uint32_t last_row = 1;
  std::uint32_t last_column = 1;

  friend bool operator==(const CellRange&, const CellRange&) = default;
};

// How the sheet shows itself when opened; changes no cell's value or type.
struct SheetLayout {
  int frozen_rows = 0;                   // rows kept in view at the top (1: the header row)
  std::optional<CellRange> auto_filter;  // none for no filter
  std::vector<double> column_widths;     // widths of A, B, ... in characters
  std::vector<int> bold_rows;            // 1-based rows whose cells are shown bold
};

}  // namespace workbook

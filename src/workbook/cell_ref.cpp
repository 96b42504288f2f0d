// Cell references such as "D7" and ranges such as "A1:L4", as the worksheet and workbook parts
// write them and the worksheet reads them back.
#include "workbook/cell_ref.hpp"

#include "workbook/xml_text.hpp"

namespace workbook {
namespace {

void AppendCellRef(std::string& out, std::uint32_t row, std::uint32_t column, bool absolute) {
  if (absolute) out.push_back('$');
  AppendColumnName(out, column);
  if (absolute) out.push_back('$');
  AppendNumber(out, row);
}

}  // namespace

std::uint32_t ParseColumnName(std::string_view letters) {
  if (letters.empty() || letters.size() > 3) return 0;
  std::uint32_t column = 0;
  for (const char c : letters) {
    if (c < 'A' || c > 'Z') return 0;
    column = column * 26 + static_cast<std::uint32_t>(c - 'A' + 1);
  }
  return column <= kMaxColumns ? column : 0;
}

void AppendColumnName(std::string& out, std::uint32_t column) {
  char buffer[4];
  int n = 0;
  while (column > 0 && n < 4) {
    const std::uint32_t digit = (column - 1) % 26;
    buffer[n++] = static_cast<char>('A' + digit);
    column = (column - 1) / 26;
  }
  while (n > 0) out.push_back(buffer[--n]);
}

std::string FormatRange(const CellRange& range, bool absolute) {
  std::string out;
  AppendCellRef(out, range.first_row, range.first_column, absolute);
  if (range.last_row != range.first_row || range.last_column != range.first_column) {
    out.push_back(':');
    AppendCellRef(out, range.last_row, range.last_column, absolute);
  }
  return out;
}

std::optional<CellRange> ParseRange(std::string_view text) {
  const auto parse_ref = [](std::string_view ref, std::uint32_t& row, std::uint32_t& column) {
    std::size_t letters = 0;
    while (letters < ref.size() && ref[letters] >= 'A' && ref[letters] <= 'Z') ++letters;
    column = ParseColumnName(ref.substr(0, letters));
    const std::string_view digits = ref.substr(letters);
    if (column == 0 || digits.empty() || digits.size() > 7 || digits[0] == '0') return false;
    row = 0;
    for (const char c : digits) {
      if (c < '0' || c > '9') return false;
      row = row * 10 + static_cast<std::uint32_t>(c - '0');
    }
    return row <= kMaxRows;
  };
  CellRange range;
  const std::size_t colon = text.find(':');
  if (!parse_ref(text.substr(0, colon), range.first_row, range.first_column)) return std::nullopt;
  range.last_row = range.first_row;
  range.last_column = range.first_column;
  if (colon != std::string_view::npos && !parse_ref(text.substr(colon + 1), range.last_row, range.last_column)) {
    return std::nullopt;
  }
  // Only the one text FormatRange gives a range reads back.
  if (range.last_row < range.first_row || range.last_column < range.first_column || FormatRange(range) != text) {
    return std::nullopt;
  }
  return range;
}

}  // namespace workbook

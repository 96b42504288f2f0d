// Cell references such as "D7" and ranges such as "A1:L4", as the worksheet and workbook parts
// write them.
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

}  // namespace workbook

// Cell references such as "D7": column letters and a row number, as worksheets write them.
#include "workbook/cell_ref.hpp"

#include <charconv>

namespace workbook {

std::uint32_t ParseColumnName(std::string_view letters) {
  if (letters.empty() || letters.size() > 3) return 0;
  std::uint32_t column = 0;
  for (const char c : letters) {
    std::uint32_t digit;
    if (c >= 'A' && c <= 'Z') digit = c - 'A' + 1;
    else if (c >= 'a' && c <= 'z') digit = c - 'a' + 1;
    else return 0;
    column = column * 26 + digit;
  }
  return column <= kMaxColumns ? column : 0;
}

Result<CellRef> ParseCellRef(std::string_view ref) {
  std::size_t letters = 0;
  while (letters < ref.size() && ((ref[letters] >= 'A' && ref[letters] <= 'Z') ||
                                  (ref[letters] >= 'a' && ref[letters] <= 'z'))) {
    ++letters;
  }
  const std::string_view digits = ref.substr(letters);
  const std::uint32_t column = ParseColumnName(ref.substr(0, letters));
  bool digits_ok = !digits.empty() && digits[0] != '0';
  for (const char c : digits) digits_ok = digits_ok && c >= '0' && c <= '9';
  if (column == 0 || !digits_ok) {
    return Fail("invalid cell reference \"" + std::string(ref) + "\"");
  }
  std::uint32_t row = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), row);
  if (ec != std::errc() || end != digits.data() + digits.size() || row > kMaxRows) {
    return Fail("row of cell reference " + std::string(ref) + " exceeds maximum limit 1048576");
  }
  return CellRef{row, column};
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

std::string ColumnName(std::uint32_t column) {
  std::string out;
  AppendColumnName(out, column);
  return out;
}

std::string FormatCellRef(CellRef ref) {
  std::string out = ColumnName(ref.column);
  out.append(std::to_string(ref.row));
  return out;
}

}  // namespace workbook

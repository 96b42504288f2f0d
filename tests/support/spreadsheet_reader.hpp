// Reads a workbook file with a spreadsheet program people open it with (LibreOffice, gnumeric),
// through tests/support/spreadsheet_cells.py, and gives the cells it saw.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "error.hpp"

namespace testing_support {

struct SpreadsheetView {
  std::map<std::string, std::string> cells;  // by reference, "A1"; empty cells are left out
  std::vector<std::string> messages;         // what the program printed on stderr about the file

  std::string Cell(const std::string& ref) const;  // "" for an empty cell
};

// `program` is "libreoffice" (soffice --headless --convert-to csv) or "gnumeric" (ssconvert).
// Errors: "PROGRAM: <what the helper printed>".
Result<SpreadsheetView> ReadWithSpreadsheetProgram(std::string_view program, const std::filesystem::path& file);

}  // namespace testing_support

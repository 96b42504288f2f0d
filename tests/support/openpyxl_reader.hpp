// Reads a workbook file with openpyxl (a second, independent reader) and gives what it saw.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "error.hpp"

namespace testing_support {

struct OpenpyxlCell {
  std::string value;  // numbers and booleans as Python prints them
  std::string type;   // openpyxl's data_type: "s" text, "n" number, "b" boolean, "f" formula, ...
  bool operator==(const OpenpyxlCell&) const = default;
};

inline void PrintTo(const OpenpyxlCell& cell, std::ostream* os) { *os << cell.type << ":\"" << cell.value << "\""; }

inline OpenpyxlCell Text(std::string value) { return {std::move(value), "s"}; }
inline OpenpyxlCell Number(std::string value) { return {std::move(value), "n"}; }

struct OpenpyxlSheet {
  std::map<std::string, OpenpyxlCell> cells;    // by reference, "A1"
  std::set<std::string> bold;                   // references of cells shown bold
  std::string freeze_panes;                     // "A2" for a frozen header row; empty for none
  std::string auto_filter;                      // "A1:L4"; empty for none
  std::map<std::string, double> column_widths;  // by column letter, custom widths only
  bool tab_selected = false;
  std::vector<std::string> merged;  // merged ranges, sorted

  // The highest row number that holds a cell; 0 for a sheet without cells.
  std::uint32_t LastRow() const;
  // The text of the cell `ref` ("B7"); "" for an empty cell or one that holds no text.
  std::string TextAt(const std::string& ref) const;
  // What differs between this sheet and one that holds exactly `rows` (row 1 first, columns from
  // A) as text cells: the first cell that differs, or cells outside the rows; empty when nothing
  // does. The one comparison of a sheet with the rows a test expects.
  std::string DifferenceFrom(const std::vector<std::vector<std::string>>& rows) const;
};

struct OpenpyxlView {
  std::vector<std::string> sheets;  // titles in order
  std::string active;               // title of the active sheet
  std::map<std::string, OpenpyxlSheet> by_title;
  std::vector<std::string> warnings;  // what Python warned about while reading

  // nullopt for an empty cell or a missing sheet.
  std::optional<OpenpyxlCell> Cell(const std::string& sheet, const std::string& ref) const;
  const OpenpyxlSheet& Sheet(const std::string& title) const;
};

// Runs /usr/bin/python3 tests/support/openpyxl_dump.py FILE. Errors: "openpyxl: <what Python printed>".
Result<OpenpyxlView> ReadWithOpenpyxl(const std::filesystem::path& file);

}  // namespace testing_support

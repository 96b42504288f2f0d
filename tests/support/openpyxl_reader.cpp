// Reads a workbook file with openpyxl (a second, independent reader) and gives what it saw.
#include "support/openpyxl_reader.hpp"

#include <algorithm>
#include <stdexcept>

#include <simdjson.h>

#include "support/paths.hpp"
#include "support/python_script.hpp"

namespace testing_support {

// Runs a Python script that dumps a workbook as JSON and turns the dump into an OpenpyxlView,
// which tests then query. ReadWithOpenpyxl fills one OpenpyxlSheet per title, with cells keyed by
// reference such as "B7". The lookups work on those maps alone and never go back to the file, so a
// view stays as it was read even when the workbook changes later.
std::uint32_t OpenpyxlSheet::LastRow() const {
  std::uint32_t last = 0;
  for (const auto& [ref, cell] : cells) {
    const std::size_t digits = ref.find_first_of("0123456789");
    // "B12" has its first digit at 1, which leaves "12" and so row 12. The map sorts references as
    // text, "A10" before "A2", so its last entry need not be in the highest row.
    if (digits != std::string::npos) last = std::max(last, static_cast<std::uint32_t>(std::stoul(ref.substr(digits))));
  }
  return last;
}

std::string OpenpyxlSheet::TextAt(const std::string& ref) const {
  const auto found = cells.find(ref);
  return found != cells.end() && found->second.type == "s" ? found->second.value : "";
}

std::string OpenpyxlSheet::DifferenceFrom(const std::vector<std::vector<std::string>>& rows) const {
  std::size_t expected = 0;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    for (std::size_t c = 0; c < rows[r].size(); ++c) {
      // r = 1 and c = 2 give "C2". One letter names the column, so a row may hold at most 26
      // texts.
      const std::string ref = static_cast<char>('A' + c) + std::to_string(r + 1);
      const auto found = cells.find(ref);
      if (found == cells.end()) return ref + " holds no cell instead of \"" + rows[r][c] + "\"";
      // Types count as well: a number 5 differs from the text "5".
      if (found->second != Text(rows[r][c])) {
        return ref + " holds " + found->second.type + ":\"" + found->second.value + "\" instead of \"" + rows[r][c] +
               "\"";
      }
      ++expected;
    }
  }
  // Each expected cell was found above, so the sheet holds at least that many and the subtraction
  // cannot wrap: 7 cells against 6 expected leave 1.
  if (cells.size() != expected) {
    return std::to_string(cells.size() - expected) + " cells outside the rows, the last in row " +
           std::to_string(LastRow());
  }
  return "";
}

std::optional<OpenpyxlCell> OpenpyxlView::Cell(const std::string& sheet, const std::string& ref) const {
  auto s = by_title.find(sheet);
  if (s == by_title.end()) return std::nullopt;
  auto c = s->second.cells.find(ref);
  if (c == s->second.cells.end()) return std::nullopt;
  return c->second;
}

const OpenpyxlSheet& OpenpyxlView::Sheet(const std::string& title) const {
  auto s = by_title.find(title);
  if (s == by_title.end()) throw std::out_of_range("openpyxl saw no sheet " + title);
  return s->second;
}

Result<OpenpyxlView> ReadWithOpenpyxl(const std::filesystem::path& file) {
  Result<std::string> json = RunPythonScript(SourceDir() / "tests/support/openpyxl_dump.py", file);
  if (!json) return std::unexpected(Wrap("openpyxl", json.error()));

  simdjson::dom::parser parser;
  simdjson::dom::element root;
  if (auto error = parser.parse(*json).get(root))
    return Fail(std::string("openpyxl: bad JSON: ") + simdjson::error_message(error));
  OpenpyxlView view;
  std::string_view text;
  // A missing "active" comes back as an error Result; the conversions further down throw
  // simdjson's exception instead.
  if (root["active"].get(text) != simdjson::SUCCESS) return Fail("openpyxl: no active");
  view.active = text;
  for (const simdjson::dom::element warning : root["warnings"].get_array()) {
    view.warnings.emplace_back(std::string_view(warning.get_string()));
  }
  for (const simdjson::dom::element sheet : root["sheets"].get_array()) {
    const std::string title(std::string_view(sheet["title"].get_string()));
    view.sheets.push_back(title);
    // The reference stays valid while other sheets are added, as a std::map does not move its
    // entries.
    OpenpyxlSheet& out = view.by_title[title];
    out.freeze_panes = std::string_view(sheet["freeze_panes"].get_string());
    out.auto_filter = std::string_view(sheet["auto_filter"].get_string());
    for (const simdjson::dom::element cell : sheet["cells"].get_array()) {
      const std::string ref(std::string_view(cell["ref"].get_string()));
      out.cells[ref] = {std::string(std::string_view(cell["value"].get_string())),
                        std::string(std::string_view(cell["type"].get_string()))};
      if (static_cast<bool>(cell["bold"].get_bool())) out.bold.insert(ref);
    }
    out.tab_selected = static_cast<bool>(sheet["tab_selected"].get_bool());
    for (const simdjson::dom::element range : sheet["merged"].get_array()) {
      out.merged.emplace_back(std::string_view(range.get_string()));
    }
    for (auto [letter, width] : sheet["column_widths"].get_object()) {
      out.column_widths[std::string(letter)] = static_cast<double>(width.get_double());
    }
  }
  return view;
}

}  // namespace testing_support

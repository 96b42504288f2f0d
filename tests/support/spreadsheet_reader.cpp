// Reads a workbook file with LibreOffice or gnumeric and gives the cells it saw.
#include "support/spreadsheet_reader.hpp"

#include <chrono>

#include <simdjson.h>

#include "support/paths.hpp"
#include "support/run_binary.hpp"

namespace testing_support {

// The lookup cannot tell an empty cell from a reference that is not in the map: both give "".
std::string SpreadsheetView::Cell(const std::string& ref) const {
  auto found = cells.find(ref);
  return found == cells.end() ? "" : found->second;
}

// The helper script prints one JSON object on standard output, with "cells" mapping references to
// texts and "messages" listing strings; this copies both into the view.
Result<SpreadsheetView> ReadWithSpreadsheetProgram(std::string_view program, const std::filesystem::path& file) {
  const std::string name(program);
  RunOptions options;
  options.timeout = std::chrono::seconds(900);  // LibreOffice's first start in a fresh profile is slow
  const RunResult run = StartProgram({"/usr/bin/python3", (SourceDir() / "tests/support/spreadsheet_cells.py").string(),
                                      name, file.string()},
                                     options)
                            ->Wait();
  // A run killed at the timeout or ended by a signal has status -1, so it fails here too, before
  // its partial output is parsed.
  if (run.exit_status != 0) return Fail(name + ": " + run.err);

  // The parser owns the memory behind root, cells and messages, so it must outlive the loops
  // below; the view gets copies.
  simdjson::dom::parser parser;
  simdjson::dom::element root;
  if (auto error = parser.parse(run.out).get(root)) {
    return Fail(name + ": bad JSON: " + simdjson::error_message(error));
  }
  SpreadsheetView view;
  simdjson::dom::object cells;
  simdjson::dom::array messages;
  if (root["cells"].get(cells) != simdjson::SUCCESS || root["messages"].get(messages) != simdjson::SUCCESS)
    return Fail(name + ": JSON without cells or messages");
  // emplace keeps the first value if a reference comes twice; a value that is not a string throws
  // instead of returning Fail.
  for (auto [ref, value] : cells)
    view.cells.emplace(std::string(ref), std::string(std::string_view(value.get_string())));
  for (const simdjson::dom::element message : messages)
    view.messages.emplace_back(std::string_view(message.get_string()));
  return view;
}

}  // namespace testing_support

// What every workbook that opens must do, for the workbook fuzz targets: take a cell, save, reopen
// with the cell's text as written and the same last row. A broken promise aborts, which libFuzzer
// reports as a finding.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include <stdlib.h>
#include <unistd.h>

#include "workbook/workbook.hpp"

namespace fuzz_support {

// A private scratch folder for the whole run, removed at exit; in memory where the machine has
// /dev/shm, since every save syncs its file.
inline const std::string& ScratchDir() {
  static const std::string kDir = [] {
    char name[] = "/dev/shm/ltm-fuzz-XXXXXX";
    char fallback[] = "/tmp/ltm-fuzz-XXXXXX";
    char* made = mkdtemp(name);
    if (made == nullptr) made = mkdtemp(fallback);
    if (made == nullptr) std::abort();
    static const std::string kKept = made;
    // Without the handler the folder stays behind, as any scratch folder a crash leaves.
    static_cast<void>(std::atexit([] {
      unlink((kKept + "/saved.xlsx").c_str());
      rmdir(kKept.c_str());
    }));
    return kKept;
  }();
  return kDir;
}

inline void Require(bool promise, const char* what) {
  if (promise) return;
  // Nothing is left to do when even this write fails: the abort is the report.
  static_cast<void>(std::fprintf(stderr, "broken promise: %s\n", what));
  std::abort();
}

// Writes a text that needs every text rule into cell C3, saves, reopens and compares.
inline void RoundTrip(workbook::Workbook& book) {
  const std::string text = " _x0041\r<&> \x01 _x0042_ caf\xC3\xA9 ";
  Require(book.SetCell(3, 3, text).has_value(), "a cell takes a text");
  const std::uint32_t last_row = book.LastRow();
  const std::string saved = ScratchDir() + "/saved.xlsx";
  auto written = book.Save(saved);
  Require(written.has_value(), "an opened workbook saves");
  auto again = workbook::Workbook::Open(std::move(*written));
  if (!again) static_cast<void>(std::fprintf(stderr, "reopen: %s\n", again.error().text.c_str()));
  Require(again.has_value(), "a saved workbook opens");
  Require(again->CellText(3, 3) == text, "the cell reads back as written");
  Require(again->LastRow() == last_row, "the last row stays");
}

}  // namespace fuzz_support

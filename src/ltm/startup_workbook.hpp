// The start-up workbook: an empty workbook saved at the workbook path as the run starts, before
// the transaction. Its failure is printed and the run goes on.
#pragma once

#include <string>

namespace ltm {

// Saves a workbook whose one sheet "Sheet1" has no cells at `path`. A failed save, an allocation
// that fails included, prints its text and a newline on standard output (no date), on one line
// with every terminal control in it escaped, as the fatal report shows it
// (text::EscapeControlsInLine); nothing is returned.
void SaveStartupWorkbook(const std::string& path);

}  // namespace ltm

// The fatal report: the one way a failure on the export's road is shown and ends the process.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

#include "error.hpp"

namespace ltm {

// "YYYY/MM/DD HH:MM:SS " + text, always one line: a newline inside the text becomes a blank, and
// one newline ends the line (the text's own final one, or one added). Every other control a
// terminal would act on is written visibly, as text::EscapeControls writes it, so that no text in
// the line (a device's message, an answer's reason phrase) can move the cursor, clear the screen
// or retitle the window.
std::string FatalReportLine(const std::tm& local_time, std::string_view text);

// Writes FatalReportLine for the local time now to standard error in one write and ends the
// process with exit status 1 at once, without destructors or flushing.
[[noreturn]] void FatalReport(const Error& error);

}  // namespace ltm

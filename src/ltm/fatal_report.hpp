// The fatal report: the one way a failure on the export's road is shown and ends the process.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

#include "error.hpp"

namespace ltm {

// "YYYY/MM/DD HH:MM:SS " + text, always one line: a newline inside the text becomes a blank, and
// one newline ends the line (the text's own final one, or one added). Every other control, the
// tab included, and every character that reorders or hides the rest of the line is written
// visibly, as text::EscapeControls writes it, so that no text in the line (a device's message, an
// answer's reason phrase) can move the cursor, clear the screen, retitle the window or disguise
// the line.
std::string FatalReportLine(const std::tm& local_time, std::string_view text);

// Writes FatalReportLine for the local time now to standard error and ends the process with exit
// status 1 at once, without destructors or flushing. The line goes in one write where the
// descriptor takes it whole; after an interruption or a short write the rest follows, and a full
// non-blocking descriptor is waited for until it takes more, for a few seconds at most.
[[noreturn]] void FatalReport(const Error& error);

}  // namespace ltm

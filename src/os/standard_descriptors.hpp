// Standard input, output and error held open from the start of the process.
#pragma once

#include "error.hpp"

namespace os {

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed: a program started with one of
// them closed (`2>&-`, a daemon's or cron wrapper's leftovers) would otherwise hand that number to
// the next file or socket it opens, and write its messages into a workbook, a temporary file or
// the device's connection. Call it before anything opens a file. Errors: "open /dev/null:
// <system message>", with the descriptors from the one that failed on left as they were: the
// caller may report it on descriptor 2 only when that is open (IsOpen).
Result<void> OpenClosedStandardDescriptors();

// Whether `fd` is an open descriptor.
bool IsOpen(int fd);

}  // namespace os

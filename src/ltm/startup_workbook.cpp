// The start-up workbook.
#include "ltm/startup_workbook.hpp"

#include <new>
#include <stdexcept>
#include <string_view>
#include <tuple>

#include <unistd.h>

#include "error.hpp"
#include "ltm/inventory_sheet.hpp"
#include "os/unique_fd.hpp"
#include "text/quote.hpp"

namespace ltm {
namespace {

// Written without allocating, where memory has run out.
constexpr std::string_view kOutOfMemoryLine = "out of memory\n";
static_assert(kOutOfMemoryLine.substr(0, kOutOfMemoryLine.size() - 1) == kErrOutOfMemory);

// Straight to the descriptor: the line must be out before a fatal report's _exit, which flushes
// no stdio buffer. The line has nowhere else to go when the write fails.
void PrintLine(std::string_view line) { std::ignore = os::WriteAllSignalSafe(STDOUT_FILENO, line); }

}  // namespace

void SaveStartupWorkbook(const std::string& path) {
  // The temporary file under way is gone once the stack has unwound.
  try {
    const Result<void> saved = SaveInventorySheet({}, path);
    // The path and the system's words may hold terminal controls and newlines; the line may go to a
    // terminal, and stays one line.
    if (!saved) PrintLine(text::EscapeControlsInLine(saved.error().text) + "\n");
  } catch (const std::bad_alloc&) {
    PrintLine(kOutOfMemoryLine);
  } catch (const std::length_error&) {
    PrintLine(kOutOfMemoryLine);  // a size past what a container can hold
  }
}

}  // namespace ltm

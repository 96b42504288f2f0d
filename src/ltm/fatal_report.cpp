// The fatal report's line and the end of the process.
#include "ltm/fatal_report.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <tuple>

#include <unistd.h>

#include "ltm/progress_line.hpp"
#include "os/unique_fd.hpp"
#include "text/quote.hpp"

namespace ltm {
namespace {

// "YYYY/MM/DD HH:MM:SS ": four digits of the year at least, and every other field in two.
using DatePrefix = std::array<char, 32>;

// A reader of standard error that takes nothing for this long is taken as gone: the report is
// the last thing the process does, and a full non-blocking pipe must not hold its end forever.
constexpr std::chrono::milliseconds kReportWriteWait{5000};

// Fills `prefix` without allocating, and gives its length.
std::size_t FormatDatePrefix(const std::tm& local_time, DatePrefix& prefix) {
  // "%04Y" is POSIX's form for a year below 1000 in four digits (glibc's "%Y" writes fewer); ISO
  // C++, whose format check GCC applies, has no width for it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat"
  return std::strftime(prefix.data(), prefix.size(), "%04Y/%m/%d %H:%M:%S ", &local_time);
#pragma GCC diagnostic pop
}

}  // namespace

std::string FatalReportLine(const std::tm& local_time, std::string_view text) {
  DatePrefix prefix;
  const std::size_t prefix_size = FormatDatePrefix(local_time, prefix);
  const bool ends_with_newline = !text.empty() && text.back() == '\n';
  if (ends_with_newline) text.remove_suffix(1);
  // A cause may hold the device's or another library's own words, which could carry terminal
  // controls; the fixed texts of this program hold none, so they pass unchanged.
  const std::string shown = text::EscapeControlsInLine(text);
  std::string line;
  line.reserve(prefix_size + shown.size() + 1);
  line.append(prefix.data(), prefix_size).append(shown).push_back('\n');
  return line;
}

void FatalReport(const Error& error) {
  tzset();
  const std::time_t now = std::time(nullptr);
  std::tm local_time{};
  localtime_r(&now, &local_time);
  // The progress line goes in the same write: the report must stand alone on its line.
  const std::string_view progress = TakeOffProgressLineBeforeLine();
  // One write where the descriptor takes the whole line, so that it cannot interleave with
  // anything else written there; the rest after a short write, an interruption or a wait for a full
  // pipe. A failure has nowhere left to go: the exit status still tells.
  try {
    const std::string line = std::string(progress) + FatalReportLine(local_time, error.text);
    std::ignore = os::WriteAllSignalSafe(STDERR_FILENO, line, kReportWriteWait);
  } catch (const std::bad_alloc&) {
    // No memory left for the line: the date and the kind of failure, from the stack.
    std::array<char, ProgressLine::kErase.size() + sizeof(DatePrefix) + kErrOutOfMemory.size() + 1> line{};
    DatePrefix prefix;
    const std::size_t prefix_size = FormatDatePrefix(local_time, prefix);
    char* out = std::copy(progress.begin(), progress.end(), line.data());
    out = std::copy_n(prefix.data(), prefix_size, out);
    out = std::copy(kErrOutOfMemory.begin(), kErrOutOfMemory.end(), out);
    *out++ = '\n';
    std::ignore = os::WriteAllSignalSafe(
        STDERR_FILENO, std::string_view(line.data(), static_cast<std::size_t>(out - line.data())), kReportWriteWait);
  }
  std::_Exit(1);
}

}  // namespace ltm

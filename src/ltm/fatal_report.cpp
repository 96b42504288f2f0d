// The fatal report's line and the end of the process.
#include "ltm/fatal_report.hpp"

#include <charconv>
#include <cstdlib>

#include <unistd.h>

#include "ltm/progress_line.hpp"
#include "ltm/startup_workbook.hpp"

namespace ltm {
namespace {

void AppendTwoDigits(std::string& out, int value) {
  out.push_back(static_cast<char>('0' + value / 10 % 10));
  out.push_back(static_cast<char>('0' + value % 10));
}

}  // namespace

std::string FatalReportLine(const std::tm& local_time, std::string_view text) {
  std::string line;
  line.reserve(21 + text.size());
  char year[16];
  const auto [end, ec] = std::to_chars(year, year + sizeof year, local_time.tm_year + 1900);
  (void)ec;  // an int always fits
  for (std::ptrdiff_t pad = 4 - (end - year); pad > 0; --pad) line.push_back('0');
  line.append(year, end);
  line.push_back('/');
  AppendTwoDigits(line, local_time.tm_mon + 1);
  line.push_back('/');
  AppendTwoDigits(line, local_time.tm_mday);
  line.push_back(' ');
  AppendTwoDigits(line, local_time.tm_hour);
  line.push_back(':');
  AppendTwoDigits(line, local_time.tm_min);
  line.push_back(':');
  AppendTwoDigits(line, local_time.tm_sec);
  line.push_back(' ');

  const bool ends_with_newline = !text.empty() && text.back() == '\n';
  if (ends_with_newline) text.remove_suffix(1);
  for (const char c : text) line.push_back(c == '\n' ? ' ' : c);
  line.push_back('\n');
  return line;
}

void FatalReport(const Error& error) {
  HoldStartupSave();
  tzset();
  const std::time_t now = std::time(nullptr);
  std::tm local_time{};
  localtime_r(&now, &local_time);
  // The progress line goes in the same write: the report must stand alone on its line.
  const std::string line = std::string(TakeOffProgressLine()) + FatalReportLine(local_time, error.text);
  // One write, so the line cannot interleave with anything else on the descriptor; its result
  // has nowhere left to go.
  [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
  std::_Exit(1);
}

}  // namespace ltm

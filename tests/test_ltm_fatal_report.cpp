// Tests of the fatal report: its one-line form and the end of the process.
#include "ltm/fatal_report.hpp"

#include <gtest/gtest.h>

namespace {

// tm counts years from 1900 and months from 0, so At(2026, 3, 5, ...) stores 126 and 2. Nothing
// normalises the value, which lets the cases use years such as 999, stored as -901. The fields not
// set here stay zero.
std::tm At(int year, int month, int day, int hour, int minute, int second) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  return t;
}

TEST(FatalReport, Line) {
  struct Case {
    const char* name;
    std::tm time;
    std::string_view text;
    std::string_view line;
  };
  const Case cases[] = {
      {"newline added", At(2026, 3, 5, 9, 7, 2), "text", "2026/03/05 09:07:02 text\n"},
      {"own final newline kept", At(2026, 3, 5, 9, 7, 2), "text\n", "2026/03/05 09:07:02 text\n"},
      {"inner newline becomes a blank", At(2026, 3, 5, 9, 7, 2), "a: b\nc", "2026/03/05 09:07:02 a: b c\n"},
      {"only the last newline ends the line", At(2026, 3, 5, 9, 7, 2), "a\n\n", "2026/03/05 09:07:02 a \n"},
      {"empty text", At(2026, 3, 5, 9, 7, 2), "", "2026/03/05 09:07:02 \n"},
      {"last second of the year", At(1999, 12, 31, 23, 59, 59), "x", "1999/12/31 23:59:59 x\n"},
      {"midnight", At(2030, 1, 1, 0, 0, 0), "x", "2030/01/01 00:00:00 x\n"},
      {"year below 1000 in four digits", At(999, 1, 2, 3, 4, 5), "x", "0999/01/02 03:04:05 x\n"},
      {"year past 9999 in full", At(12345, 10, 11, 12, 13, 14), "x", "12345/10/11 12:13:14 x\n"},
      {"tab shown", At(2026, 3, 5, 9, 7, 2), "a\tb", "2026/03/05 09:07:02 a\\x09b\n"},
      {"reordering characters shown", At(2026, 3, 5, 9, 7, 2),
       "pool \xe2\x80\xae"
       "lanretni\xe2\x80\xac not found\xef\xbb\xbf",
       "2026/03/05 09:07:02 pool \\u202elanretni\\u202c not found\\ufeff\n"},
      {"carriage return shown", At(2026, 3, 5, 9, 7, 2), "a\rb\r\n", "2026/03/05 09:07:02 a\\x0db\\x0d\n"},
      {"device's escape sequences shown", At(2026, 3, 5, 9, 7, 2), "busy\x1b]0;owned\x07\x1b[2J (code: 500)",
       "2026/03/05 09:07:02 busy\\x1b]0;owned\\x07\\x1b[2J (code: 500)\n"},
      {"C1 control shown", At(2026, 3, 5, 9, 7, 2),
       "a\xc2\x9b"
       "2Jb",
       "2026/03/05 09:07:02 a\\u009b2Jb\n"},
      {"newlines among controls", At(2026, 3, 5, 9, 7, 2), "a\x1b\nb\n", "2026/03/05 09:07:02 a\\x1b b\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ltm::FatalReportLine(c.time, c.text), c.line);
  }
}

TEST(FatalReportDeathTest, WritesOneDatedLineAndExitsWithOne) {
  // The threadsafe style runs the test program anew for the child process instead of going on from
  // a bare fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The call ends its process, so it runs in a child whose exit code and standard error are
  // checked here. The date is matched by its shape, as the time of the call is not known, and the
  // anchors at both ends leave no room for a second line.
  EXPECT_EXIT(ltm::FatalReport(Error{"cannot reach: timed out\n"}), testing::ExitedWithCode(1),
              "^[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} cannot reach: timed out\n$");
}

}  // namespace

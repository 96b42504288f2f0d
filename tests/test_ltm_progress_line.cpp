// Tests of the progress line: its texts, and what a terminal shows of its draws, throttle and
// erasure, on a pseudo-terminal of the test's own with times given by the test.
#include "ltm/progress_line.hpp"

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <sys/ioctl.h>
#include <unistd.h>

#include "support/terminal.hpp"

namespace {

using ltm::ProgressLine;
using ltm::Stage;
using std::chrono::milliseconds;
using testing_support::Screen;

const ProgressLine::Clock::time_point kStart{std::chrono::hours(1)};

using Terminal = testing_support::PseudoTerminal;

TEST(ProgressLine, Texts) {
  struct Case {
    Stage stage;
    std::size_t done;
    std::size_t total;
    std::string text;
  };
  const Case cases[] = {
      {Stage::kTransaction, 0, 0, "opening the transaction"},
      {Stage::kVirtualServers, 0, 0, "listing the virtual servers"},
      {Stage::kPoolMembers, 1, 1, "listing pool members: 1 of 1 servers"},
      {Stage::kPoolMembers, 1234, 5000, "listing pool members: 1234 of 5000 servers"},
      {Stage::kProfiles, 0, 0, "listing the profiles"},
      {Stage::kInventorySave, 0, 0, "saving the inventory"},
      {Stage::kProfilesSave, 0, 0, "saving the profiles"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ltm::ProgressText(c.stage, c.done, c.total), c.text);
  }
}

// A new count is drawn once the interval has passed since the last draw; a new stage at once.
TEST(ProgressLine, ThrottlesCountsNotStages) {
  Terminal terminal;
  ProgressLine line(terminal.fd());
  line.Show(Stage::kVirtualServers, 0, 0, kStart);
  line.Show(Stage::kPoolMembers, 1, 9, kStart);
  line.Show(Stage::kPoolMembers, 2, 9, kStart + milliseconds(100));
  line.Show(Stage::kPoolMembers, 3, 9, kStart + milliseconds(249));
  line.Show(Stage::kPoolMembers, 4, 9, kStart + milliseconds(250));
  line.Show(Stage::kPoolMembers, 5, 9, kStart + milliseconds(499));
  line.Show(Stage::kPoolMembers, 6, 9, kStart + milliseconds(600));
  line.Show(Stage::kInventorySave, 0, 0, kStart + milliseconds(601));
  line.Erase();
  const Screen screen = terminal.Finish();
  EXPECT_EQ(screen.frames, (std::vector<std::string>{
                               "listing the virtual servers",
                               "listing pool members: 1 of 9 servers",
                               "listing pool members: 4 of 9 servers",
                               "listing pool members: 6 of 9 servers",
                               "saving the inventory",
                           }));
  EXPECT_EQ(screen.Text(), "");
  EXPECT_EQ(screen.unknown, "");
}

// Taking the line off is said once; with nothing shown there is nothing to take off.
TEST(ProgressLine, TakeOffOnce) {
  Terminal terminal;
  ProgressLine line(terminal.fd());
  EXPECT_EQ(line.TakeOff(), "");
  line.Show(Stage::kTransaction, 0, 0, kStart);
  EXPECT_EQ(line.TakeOff(), "\r\x1b[K");
  EXPECT_EQ(line.TakeOff(), "");
  line.Erase();
  EXPECT_EQ(terminal.Finish().Text(), "opening the transaction\n");
}

// A line as wide as the terminal would wrap onto a second one that "\r" cannot reach.
TEST(ProgressLine, CutToTheTerminalsWidth) {
  Terminal terminal(20);
  ProgressLine line(terminal.fd());
  line.Show(Stage::kPoolMembers, 1234, 5000, kStart);
  line.Erase();
  const Screen screen = terminal.Finish();
  EXPECT_EQ(screen.frames, std::vector<std::string>{"listing pool member"});
  EXPECT_EQ(screen.Text(), "");
}

// Below 20 columns nothing is drawn; a line shown before the terminal was narrowed that far is
// taken off at the next draw. What must go before a line of our own follows what is shown.
TEST(ProgressLine, NoLineBelowTwentyColumns) {
  Terminal narrow(19);
  ProgressLine hidden(narrow.fd());
  hidden.Show(Stage::kPoolMembers, 1234, 5000, kStart);
  EXPECT_EQ(hidden.TakeOffBeforeLine(), "");
  hidden.Erase();
  const Screen nothing = narrow.Finish();
  EXPECT_EQ(nothing.frames, std::vector<std::string>{});
  EXPECT_EQ(nothing.Text(), "");

  Terminal narrowed(100);
  ProgressLine line(narrowed.fd());
  line.Show(Stage::kTransaction, 0, 0, kStart);
  winsize size{};
  size.ws_row = 24;
  size.ws_col = 10;
  ASSERT_EQ(ioctl(narrowed.fd(), TIOCSWINSZ, &size), 0);
  line.Show(Stage::kVirtualServers, 0, 0, kStart);
  EXPECT_EQ(line.TakeOffBeforeLine(), "");
  const Screen taken_off = narrowed.Finish();
  EXPECT_EQ(taken_off.frames, std::vector<std::string>{"opening the transaction"});
  EXPECT_EQ(taken_off.Text(), "");
  EXPECT_EQ(taken_off.unknown, "");
}

// In the foreground, a line of our own starts where the erased progress line was.
TEST(ProgressLine, BeforeALineTheShownLineIsErased) {
  const Terminal terminal;
  ProgressLine line(terminal.fd());
  line.Show(Stage::kTransaction, 0, 0, kStart);
  EXPECT_EQ(line.TakeOffBeforeLine(), "\r\x1b[K");
  EXPECT_EQ(line.TakeOffBeforeLine(), "");
}

}  // namespace

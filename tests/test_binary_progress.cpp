// End-to-end tests of the progress line: the built ltm-export on a pseudo-terminal against the
// scripted device, its output read back as the terminal shows it; and with standard error a file,
// where it must write exactly what it writes without the line.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/paths.hpp"
#include "support/run_binary.hpp"
#include "support/terminal.hpp"
#include "support/test_device.hpp"

namespace {

using testing_support::Answer;
using testing_support::FatalText;
using testing_support::Json;
using testing_support::MakeTempDir;
using testing_support::ReadFixture;
using testing_support::Replay;
using testing_support::Route;
using testing_support::RunOptions;
using testing_support::RunResult;
using testing_support::Screen;
using testing_support::Stream;
using testing_support::TerminalOptions;
using testing_support::TerminalRun;
using testing_support::TestCertificates;
using testing_support::TestDevice;

// Longer than the progress line's redraw interval (250 ms): each member listing takes at least
// this long, so each new count is due for drawing, however fast or slow the machine.
constexpr double kMemberDelay = 0.3;

std::string Servers(int count) {
  std::string body = R"({"kind":"tm:ltm:virtual:virtualcollectionstate","items":[)";
  for (int i = 1; i <= count; ++i) {
    body += std::string(i > 1 ? "," : "") + R"({"kind":"tm:ltm:virtual:virtualstate","name":"vs)" + std::to_string(i) +
            R"(","partition":"Common","connectionLimit":0,"enabled":true,"pool":"/Common/pool)" + std::to_string(i) +
            R"("})";
  }
  return body + "]}";
}

Answer Delayed(Answer answer, double seconds) {
  answer.delay_seconds = seconds;
  return answer;
}

// Three servers, each with a pool whose listing takes kMemberDelay.
std::vector<Route> ThreeServers() {
  return {
      {"POST", "/mgmt/tm/transaction", false, {Json(ReadFixture("transaction-started-12.1.json"))}},
      {"GET", "/mgmt/tm/ltm/virtual/", false, {Json(Servers(3))}},
      {"GET",
       "/mgmt/tm/ltm/pool/",
       true,
       {Delayed(Json(ReadFixture("pool-members-partition-routedomain.json")), kMemberDelay)}},
      {"GET", "/mgmt/tm/ltm/virtual/?expandSubcollections=true", false, {Json(Servers(3))}},
  };
}

// `routes` with the answer to the request `method path` (matched exactly) replaced by `answer`.
std::vector<Route> Replacing(std::vector<Route> routes, const std::string& method, const std::string& path,
                             const Answer& answer) {
  for (Route& route : routes) {
    if (route.method == method && route.path == path) route.answers = {answer};
  }
  return routes;
}

RunOptions Options() {
  RunOptions options;
  options.trust_ca = TestCertificates().ca_pem;
  options.cwd = std::filesystem::temp_directory_path();
  return options;
}

std::vector<std::string> Args(const TestDevice& device, const std::string& path) {
  return {"-a", device.address(), "-u", "admin", "-p", "s3cret", "-f", path};
}

TerminalRun OnTerminal(const std::vector<Route>& routes, const std::string& path,
                       const TerminalOptions& terminal = {}) {
  const TestDevice device(routes);
  return testing_support::RunOnTerminal(Args(device, path), Options(), terminal);
}

RunResult WithPipes(const std::vector<Route>& routes, const std::string& path) {
  const TestDevice device(routes);
  return testing_support::RunBinary(Args(device, path), Options());
}

// Every byte below a blank but the newline, and DEL: none belongs in the output of a run whose
// standard error is not a terminal.
bool HasControlBytes(std::string_view text) {
  return std::ranges::any_of(text,
                             [](char c) { return (static_cast<unsigned char>(c) < 0x20 && c != '\n') || c == 0x7f; });
}

TEST(BinaryProgress, ShowsEachStageAndCountThenLeavesNothing) {
  const std::string path = (MakeTempDir() / "inventory.xlsx").string();
  const TerminalRun t = OnTerminal(ThreeServers(), path);
  EXPECT_EQ(t.run.exit_status, 0);
  const Screen screen = Replay(t.terminal);
  EXPECT_EQ(screen.frames, (std::vector<std::string>{
                               "opening the transaction",
                               "listing the virtual servers",
                               "listing pool members: 1 of 3 servers",
                               "listing pool members: 2 of 3 servers",
                               "listing pool members: 3 of 3 servers",
                               "saving the inventory",
                               "listing the profiles",
                               "saving the profiles",
                           }));
  EXPECT_EQ(screen.Text(), "") << t.terminal;
  EXPECT_EQ(screen.unknown, "");
  EXPECT_TRUE(std::filesystem::exists(path));
}

// A failure at any stage: the dated report stands alone on the terminal's one line, with the text
// the same run reports on a pipe.
TEST(BinaryProgress, FailureLeavesTheReportAlone) {
  struct Case {
    const char* name;
    std::string method;
    std::string path;
    Answer answer;
    std::string last_frame;
  };
  const Case cases[] = {
      {"transaction refused", "POST", "/mgmt/tm/transaction", Json(ReadFixture("error-401-login-failed.json"), 401),
       "opening the transaction"},
      {"member listing", "GET", "/mgmt/tm/ltm/pool/", Json(ReadFixture("error-404-pool-common.json"), 404),
       "listing pool members: 1 of 3 servers"},
      {"profiles listing", "GET", "/mgmt/tm/ltm/virtual/?expandSubcollections=true",
       Json(ReadFixture("error-500-mcpd-lost.json"), 500), "listing the profiles"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Route> routes = Replacing(ThreeServers(), c.method, c.path, c.answer);
    const std::filesystem::path dir = MakeTempDir();
    const RunResult piped = WithPipes(routes, (dir / "piped.xlsx").string());
    ASSERT_EQ(piped.exit_status, 1);
    EXPECT_FALSE(HasControlBytes(piped.err)) << piped.err;

    const TerminalRun t = OnTerminal(routes, (dir / "terminal.xlsx").string());
    EXPECT_EQ(t.run.exit_status, 1);
    const Screen screen = Replay(t.terminal);
    EXPECT_EQ(FatalText(screen.Text()), FatalText(piped.err)) << t.terminal;
    EXPECT_EQ(screen.unknown, "");
    ASSERT_GE(screen.frames.size(), 2U);
    EXPECT_EQ(screen.frames[screen.frames.size() - 2], c.last_frame);
  }
}

// Standard output and error on one terminal: the start-up save's failure line, written before the
// progress line is first drawn, keeps a line of its own above the report.
TEST(BinaryProgress, StartupFailureLineKeepsItsOwnLine) {
  const std::filesystem::path dir = MakeTempDir();
  const std::vector<Route> routes = ThreeServers();
  const RunResult piped = WithPipes(routes, (dir / "piped.txt").string());
  ASSERT_EQ(piped.out, "unsupported workbook extension\n");

  const TerminalRun t = OnTerminal(routes, (dir / "terminal.txt").string());
  EXPECT_EQ(t.run.exit_status, 1);
  const Screen screen = Replay(t.terminal);
  ASSERT_EQ(screen.lines.size(), 3U) << t.terminal;
  EXPECT_EQ(screen.lines[0], "unsupported workbook extension");
  EXPECT_EQ(FatalText(screen.lines[1] + "\n"), FatalText(piped.err));
  EXPECT_EQ(screen.lines[2], "");
  EXPECT_EQ(screen.unknown, "");
}

// With standard error not a terminal, or a terminal that knows no erase-line, the run writes what
// it writes without the progress line, byte for byte.
TEST(BinaryProgress, NothingChangesWithoutATerminalThatErases) {
  struct Case {
    const char* name = "";
    TerminalOptions terminal;
  };
  const Case cases[] = {
      {"standard error a file", {Stream::kTerminal, Stream::kFile, "xterm", ""}},
      {"both streams files", {Stream::kFile, Stream::kFile, "xterm", ""}},
      {"TERM=dumb", {Stream::kTerminal, Stream::kTerminal, "dumb", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path dir = MakeTempDir();
    const TerminalRun ok = OnTerminal(ThreeServers(), (dir / "ok.xlsx").string(), c.terminal);
    EXPECT_EQ(ok.run.exit_status, 0);
    EXPECT_EQ(ok.terminal + ok.run.out + ok.run.err, "");

    const std::vector<Route> refused =
        Replacing(ThreeServers(), "GET", "/mgmt/tm/ltm/pool/", Json(ReadFixture("error-404-pool-common.json"), 404));
    const RunResult piped = WithPipes(refused, (dir / "piped.xlsx").string());
    const TerminalRun failed = OnTerminal(refused, (dir / "failed.xlsx").string(), c.terminal);
    EXPECT_EQ(failed.run.exit_status, 1);
    // A terminal turns the report's "\n" into "\r\n" on its way.
    const std::string report = c.terminal.err == Stream::kFile ? failed.run.err : Replay(failed.terminal).Text();
    EXPECT_EQ(FatalText(report), FatalText(piped.err));
    EXPECT_FALSE(HasControlBytes(failed.run.err)) << failed.run.err;
    EXPECT_EQ(failed.terminal.find('\x1b'), std::string::npos) << failed.terminal;
  }
}

// ^C typed while the line is shown: the line is taken off before the program ends by SIGINT, so
// that the shell's next line starts on a clean one.
TEST(BinaryProgress, InterruptTakesTheLineOff) {
  TerminalOptions terminal;
  terminal.interrupt_on = "listing pool members: 2 of 3 servers";
  const TerminalRun t = OnTerminal(ThreeServers(), (MakeTempDir() / "inventory.xlsx").string(), terminal);
  EXPECT_EQ(t.run.signal, SIGINT);
  const Screen screen = Replay(t.terminal);
  EXPECT_EQ(screen.Text(), "") << t.terminal;
  EXPECT_EQ(screen.unknown, "");
}

// A terminal too narrow for a line worth reading gets none at all, not its letters down the
// screen; from 20 columns on the line is drawn, cut to the width less one column.
TEST(BinaryProgress, NoLineOnATooNarrowTerminal) {
  for (const unsigned short columns : {1, 2, 19}) {
    SCOPED_TRACE("columns: " + std::to_string(columns));
    TerminalOptions terminal;
    terminal.columns = columns;
    const TerminalRun t = OnTerminal(ThreeServers(), (MakeTempDir() / "inventory.xlsx").string(), terminal);
    EXPECT_EQ(t.run.exit_status, 0);
    EXPECT_EQ(t.terminal, "");
  }
  TerminalOptions terminal;
  terminal.columns = 20;
  const TerminalRun t = OnTerminal(ThreeServers(), (MakeTempDir() / "inventory.xlsx").string(), terminal);
  EXPECT_EQ(t.run.exit_status, 0);
  const Screen screen = Replay(t.terminal);
  EXPECT_EQ(screen.frames, (std::vector<std::string>{
                               "opening the transac",
                               "listing the virtual",
                               "listing pool member",
                               "listing pool member",
                               "listing pool member",
                               "saving the inventor",
                               "listing the profile",
                               "saving the profiles",
                           }));
  EXPECT_EQ(screen.Text(), "") << t.terminal;
  EXPECT_EQ(screen.unknown, "");
}

// Three servers whose second and third member listings are answered only once `moved` exists.
std::vector<Route> ThreeServersAfter(const std::filesystem::path& moved) {
  std::vector<Route> routes = ThreeServers();
  for (Route& route : routes) {
    if (route.path != "/mgmt/tm/ltm/pool/") continue;
    Answer later = route.answers.front();
    later.after_file = moved.string();
    route.answers.push_back(later);
  }
  return routes;
}

// A run moved to the background while its line is shown leaves the line as it is (an erase could
// wipe the shell's line); a report that follows starts on a line of its own, and a run that ends
// well writes nothing more. The device holds the next listing until the move is done.
TEST(BinaryProgress, InTheBackgroundTheReportStartsItsOwnLine) {
  const std::filesystem::path dir = MakeTempDir();
  const std::filesystem::path moved = dir / "moved";
  const std::vector<Route> failing =
      Replacing(ThreeServersAfter(moved), "GET", "/mgmt/tm/ltm/virtual/?expandSubcollections=true",
                Json(ReadFixture("error-500-mcpd-lost.json"), 500));
  std::ofstream(moved.string()) << "";
  const RunResult piped = WithPipes(failing, (dir / "piped.xlsx").string());
  ASSERT_EQ(piped.exit_status, 1);
  std::filesystem::remove(moved);

  TerminalOptions terminal;
  terminal.background_on = "listing pool members: 1 of 3 servers";
  terminal.moved_file = moved.string();
  const TerminalRun failed = OnTerminal(failing, (dir / "failed.xlsx").string(), terminal);
  EXPECT_EQ(failed.run.exit_status, 1);
  const Screen failed_screen = Replay(failed.terminal);
  ASSERT_EQ(failed_screen.lines.size(), 3U) << failed.terminal;
  EXPECT_EQ(failed_screen.lines[0], "listing pool members: 1 of 3 servers") << failed.terminal;
  EXPECT_EQ(FatalText(failed_screen.lines[1] + "\n"), FatalText(piped.err)) << failed.terminal;
  EXPECT_EQ(failed_screen.lines[2], "");
  EXPECT_EQ(failed_screen.unknown, "");

  std::filesystem::remove(moved);
  const TerminalRun ok = OnTerminal(ThreeServersAfter(moved), (dir / "ok.xlsx").string(), terminal);
  EXPECT_EQ(ok.run.exit_status, 0);
  const Screen ok_screen = Replay(ok.terminal);
  EXPECT_EQ(ok_screen.Text(), "listing pool members: 1 of 3 servers\n") << ok.terminal;
  EXPECT_EQ(ok_screen.unknown, "");
}

}  // namespace

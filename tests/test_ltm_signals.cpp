// Tests of the program's signal set-up with temporary files under interrupting signals, each in a
// forked child that saves and is interrupted: the temporary file is gone, the previous file is
// whole, and the child ends by the same signal; an ignored signal stays ignored; a file-size limit
// fails the write instead of killing.
#include <gtest/gtest.h>

#include <array>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "ltm/progress_line.hpp"
#include "ltm/signals.hpp"
#include "save/safe_file.hpp"
#include "save/temp_file_registry.hpp"
#include "support/paths.hpp"
#include "support/terminal.hpp"

namespace save {
namespace {

using testing_support::EntryNames;
using testing_support::MakeTempDir;

enum class Delivery {
  kSameThread,     // raised by the thread that owns the temporary file
  kAnotherThread,  // sent to the process while the owner blocks it, so another thread takes it
  kIgnoredBefore,  // the signal was ignored before the save (as under nohup)
  kAfterCommit,    // raised once the save is done: no temporary file is left to remove
};

// What the child's status says, as text for readable failures.
std::string Ending(int status) {
  if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
  if (WIFEXITED(status)) return "exit " + std::to_string(WEXITSTATUS(status));
  return "other";
}

// In the child: a save of "new" over "old" at `path`, interrupted by `signal_number` after the
// temporary file is written. Exit statuses tell the parent where the child went wrong.
[[noreturn]] void SaveAndInterrupt(const std::string& path, int signal_number, Delivery delivery) {
  const rlimit no_core{0, 0};
  setrlimit(RLIMIT_CORE, &no_core);  // SIGQUIT's default action would leave a core file
  if (delivery == Delivery::kIgnoredBefore && signal(signal_number, SIG_IGN) == SIG_ERR) _exit(14);
  ltm::SetUpSignals();
  auto file = SafeFile::Create(path);
  if (!file || !file->Write("new")) _exit(10);
  if (delivery == Delivery::kAnotherThread) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal_number);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::thread([&set, signal_number] {
      pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
      kill(getpid(), signal_number);
      pause();
    }).detach();
    pause();  // the other thread's handler ends the process
    _exit(11);
  }
  if (delivery == Delivery::kAfterCommit) {
    if (!file->Commit()) _exit(12);
    std::ignore = raise(signal_number);  // the handler ends the process; _exit(13) says it did not
    _exit(13);
  }
  std::ignore = raise(signal_number);  // a run that goes on to commit ends with status 0, not the signal
  if (!file->Commit()) _exit(12);
  _exit(0);
}

TEST(Signals, SignalsRemoveTheTemporaryFileAndEndTheProcess) {
  struct Case {
    const char* name;
    int signal_number;
    Delivery delivery;
    std::string ending;
    std::string content;  // at the path afterwards
  };
  const Case cases[] = {
      {"SIGINT", SIGINT, Delivery::kSameThread, "signal 2", "old"},
      {"SIGTERM", SIGTERM, Delivery::kSameThread, "signal 15", "old"},
      {"SIGHUP", SIGHUP, Delivery::kSameThread, "signal 1", "old"},
      {"SIGQUIT", SIGQUIT, Delivery::kSameThread, "signal 3", "old"},
      {"SIGTERM on another thread", SIGTERM, Delivery::kAnotherThread, "signal 15", "old"},
      {"SIGINT on another thread", SIGINT, Delivery::kAnotherThread, "signal 2", "old"},
      {"SIGHUP ignored before", SIGHUP, Delivery::kIgnoredBefore, "exit 0", "new"},
      {"SIGTERM ignored before", SIGTERM, Delivery::kIgnoredBefore, "exit 0", "new"},
      {"SIGINT after the save", SIGINT, Delivery::kAfterCommit, "signal 2", "new"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto dir = MakeTempDir();
    const std::string path = (dir / "book.txt").string();
    std::ofstream(path) << "old";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) SaveAndInterrupt(path, c.signal_number, c.delivery);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(Ending(status), c.ending);
    EXPECT_EQ(testing_support::ReadFile(path), c.content);
    EXPECT_EQ(EntryNames(dir), std::vector<std::string>{"book.txt"});
  }
}

// With SIGXFSZ at its default action before the set-up, a file-size limit makes the
// write fail with its text, and the failed save removes its temporary file.
TEST(Signals, AFileSizeLimitFailsTheWrite) {
  const auto dir = MakeTempDir();
  const std::string path = (dir / "book.txt").string();
  std::ofstream(path) << "old";
  const std::string want = "write " + path + ": File too large";
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (signal(SIGXFSZ, SIG_DFL) == SIG_ERR) _exit(10);
    ltm::SetUpSignals();
    const rlimit small{1024, 1024};
    if (setrlimit(RLIMIT_FSIZE, &small) != 0) _exit(10);
    bool failed_as_wanted = false;
    {
      auto file = SafeFile::Create(path);
      if (!file) _exit(11);
      auto written = file->Write(std::string(4096, 'x'));
      failed_as_wanted = !written && written.error().text == want;
    }
    _exit(failed_as_wanted ? 0 : 12);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_EQ(Ending(status), "exit 0");
  EXPECT_EQ(testing_support::ReadFile(path), "old");
  EXPECT_EQ(EntryNames(dir), std::vector<std::string>{"book.txt"});
}

// The set-up is the one place that installs a handler: showing the progress line on a terminal
// leaves each interrupting signal's action as the set-up made it.
TEST(Signals, TheProgressLineInstallsNoHandler) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const testing_support::PseudoTerminal terminal;
    if (dup2(terminal.fd(), STDERR_FILENO) < 0) _exit(10);
    // NOLINTNEXTLINE(concurrency-mt-unsafe): the forked child runs one thread
    if (setenv("TERM", "xterm", 1) != 0) _exit(10);
    ltm::SetUpSignals();
    std::array<struct sigaction, ltm::kInterruptSignals.size()> before{};
    for (std::size_t i = 0; i < ltm::kInterruptSignals.size(); ++i)
      sigaction(ltm::kInterruptSignals[i], nullptr, &before[i]);
    if (before[0].sa_handler == SIG_DFL || before[0].sa_handler == SIG_IGN) _exit(11);
    ltm::StartProgressLine();
    for (std::size_t i = 0; i < ltm::kInterruptSignals.size(); ++i) {
      struct sigaction after {};
      sigaction(ltm::kInterruptSignals[i], nullptr, &after);
      if (after.sa_handler != before[i].sa_handler) _exit(12);
    }
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_EQ(Ending(status), "exit 0");
}

}  // namespace
}  // namespace save

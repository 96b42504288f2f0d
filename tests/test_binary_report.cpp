// End-to-end tests of the fatal report's write on the built binary: the line reaches standard
// error whole when the write is interrupted, when the descriptor is a full non-blocking pipe, and
// when it takes only part of the line; a pipe that is never read does not hold the end forever.
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "os/unique_fd.hpp"
#include "support/curl_texts.hpp"
#include "support/paths.hpp"
#include "support/run_binary.hpp"

namespace {

using testing_support::ExportBinary;
using testing_support::FatalText;
using testing_support::MakeTempDir;

constexpr std::string_view kStart = "cannot create request for starting a new transaction: ";

// A TCP port on 127.0.0.1 that refuses every connection at once: bound, so that nothing else takes
// it while the test runs, and not listening.
class RefusingPort {
 public:
  RefusingPort() : fd_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (!fd_.valid() || bind(fd_.get(), reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        getsockname(fd_.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      throw std::runtime_error("cannot bind on 127.0.0.1");
    }
    port_ = ntohs(address.sin_port);
  }
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  os::UniqueFd fd_;
  int port_ = 0;
};

// The binary started with standard input and output on /dev/null and standard error on `err_fd`.
pid_t Spawn(const std::vector<std::string>& args, int err_fd) {
  std::vector<std::string> words{ExportBinary().string()};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv = testing_support::Pointers(words);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, err_fd, STDERR_FILENO);
  pid_t pid = -1;
  const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) throw std::runtime_error("cannot start " + words[0]);
  return pid;
}

// Whether the process's main thread is blocked in poll waiting for standard error to take more
// (the report waiting for its descriptor, not libcurl for its connection): the call and its
// arguments from /proc/PID/syscall, the first pollfd from the process's memory.
bool WaitsForStandardError(pid_t pid) {
  const std::string proc = "/proc/" + std::to_string(pid);
  std::ifstream in(proc + "/syscall");
  long number = -1;
  if (!(in >> number)) return false;  // "running"
  bool in_poll = number == SYS_ppoll;
#ifdef SYS_poll
  in_poll = in_poll || number == SYS_poll;
#endif
  std::uint64_t fds = 0;
  std::uint64_t count = 0;
  if (!in_poll || !(in >> std::hex >> fds >> count) || count < 1) return false;
  const os::UniqueFd memory(open((proc + "/mem").c_str(), O_RDONLY | O_CLOEXEC));
  pollfd first{};
  if (!memory.valid() ||
      pread(memory.get(), &first, sizeof first, static_cast<off_t>(fds)) != static_cast<ssize_t>(sizeof first)) {
    return false;
  }
  return first.fd == STDERR_FILENO && (first.events & POLLOUT) != 0;
}

// Waits until `pid` ends, or until `stop_early()` holds while it runs; gives its exit status (128
// and the signal's number after a signal), or nullopt when it still runs. The two minutes only end
// a hang, far beyond a run's time on a busy machine: the process is killed and the test fails.
template <typename StopEarly>
std::optional<int> WaitFor(pid_t pid, StopEarly stop_early) {
  const auto guard = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  for (;;) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (stop_early()) return std::nullopt;
    if (std::chrono::steady_clock::now() > guard) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      ADD_FAILURE() << "the binary neither ended nor waited for its standard error";
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

std::optional<int> WaitForEnd(pid_t pid) {
  return WaitFor(pid, [] { return false; });
}

// Everything `fd` holds until every writer has closed it.
std::string ReadToEnd(int fd) {
  std::string text;
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      text.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      return text;
    }
  }
}

// The text of the one report line `line`, checked as FatalText checks it; FatalText's pattern is
// kept to the date, since the standard library's regex runs out of stack on a line this long.
std::string LongReportText(const std::string& line) {
  constexpr std::size_t kDate = std::string_view("2026/12/15 02:15:07 ").size();
  if (line.size() <= kDate || line.find('\n') != line.size() - 1) return "not one line: " + line.substr(0, 200);
  if (FatalText(line.substr(0, kDate) + "\n").empty()) return line.substr(kDate, line.size() - kDate - 1);
  return "no date: " + line.substr(0, 200);
}

// A pipe whose write end is non-blocking, as a parent that shares its output with the program may
// leave it (node, for one); the read end blocks.
struct NonBlockingPipe {
  os::UniqueFd read_end;
  os::UniqueFd write_end;
  NonBlockingPipe() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    read_end = os::UniqueFd(fds[0]);
    write_end = os::UniqueFd(fds[1]);
    if (fcntl(fds[1], F_SETFL, fcntl(fds[1], F_GETFL) | O_NONBLOCK) != 0) throw std::runtime_error("fcntl");
  }
  std::size_t Capacity() const { return static_cast<std::size_t>(fcntl(write_end.get(), F_GETPIPE_SZ)); }
  // Writes until the pipe takes no more; gives what it wrote.
  std::string Fill() const {
    std::string filler;
    const std::string chunk(4096, 'f');
    for (;;) {
      const ssize_t n = write(write_end.get(), chunk.data(), chunk.size());
      if (n <= 0) return filler;
      filler.append(chunk, 0, static_cast<std::size_t>(n));
    }
  }
};

// Standard error a non-blocking pipe that cannot take the whole report at once: full before the
// report (the write fails with EAGAIN), or with room for less than the line (a short write, then
// EAGAIN). The test reads the pipe only once the binary waits in poll for it to take more, and
// gets the line whole after whatever was in the pipe before.
TEST(BinaryReport, AFullNonBlockingPipeGetsTheWholeLine) {
  struct Case {
    const char* name;
    bool full_before;       // the pipe filled before the binary starts
    bool longer_than_pipe;  // a report line longer than the pipe holds
  };
  const Case cases[] = {
      {"a full pipe", true, false},
      {"a line longer than the pipe holds", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path dir = MakeTempDir();
    const RefusingPort device;
    NonBlockingPipe err;
    // The address's path part goes into the report's URL, so it sets the line's length.
    const std::string address =
        device.address() + "/" + std::string(c.longer_than_pipe ? err.Capacity() + 1000 : 1, 'p');
    const std::string filler = c.full_before ? err.Fill() : "";
    const pid_t pid = Spawn({"-a", address, "-f", (dir / "book.xlsx").string()}, err.write_end.get());
    err.write_end.Reset();

    std::optional<int> status = WaitFor(pid, [pid] { return WaitsForStandardError(pid); });
    const std::string read = ReadToEnd(err.read_end.get());
    if (!status) status = WaitForEnd(pid);
    EXPECT_EQ(status, 1);
    ASSERT_EQ(read.substr(0, filler.size()), filler);
    const std::string text = LongReportText(read.substr(filler.size()));
    const std::string want = std::string(kStart) + "Post \"https://" + address + "/mgmt/tm/transaction\": ";
    EXPECT_TRUE(text.starts_with(want)) << text.substr(0, 200);
  }
}

// A full non-blocking pipe that is never read: the report gives up after its wait, and the binary
// still ends with status 1, the pipe holding only what was there before.
TEST(BinaryReport, APipeNeverReadDoesNotHoldTheEnd) {
  const std::filesystem::path dir = MakeTempDir();
  NonBlockingPipe err;
  const std::string filler = err.Fill();
  const pid_t pid = Spawn({"-a", "a b", "-f", (dir / "book.xlsx").string()}, err.write_end.get());
  err.write_end.Reset();
  EXPECT_EQ(WaitForEnd(pid), 1);
  EXPECT_EQ(ReadToEnd(err.read_end.get()), filler);
}

// The report's write failing once as a system call can fail on any descriptor: interrupted by a
// signal (EINTR), or refused for now (EAGAIN), which strace injects into the first write to
// standard error, a file here. The line comes out whole all the same.
TEST(BinaryReport, AFailedWriteIsMadeAgain) {
  const char* strace = "/usr/bin/strace";
  if (access(strace, X_OK) != 0) GTEST_SKIP() << "strace is not installed";
  struct Case {
    const char* name;
    const char* error;
  };
  const Case cases[] = {
      {"interrupted", "EINTR"},
      {"would block", "EAGAIN"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path dir = std::filesystem::canonical(MakeTempDir());
    const std::filesystem::path err = dir / "err";
    // strace traces the binary's writes to that file alone (-P) and writes its own trace nowhere.
    const std::vector<std::string> argv = {"sh",
                                           "-c",
                                           "exec \"$@\" 2>\"$0\"",
                                           err.string(),
                                           strace,
                                           "-f",
                                           "-o",
                                           "/dev/null",
                                           "-P",
                                           err.string(),
                                           "-e",
                                           "trace=write",
                                           "-e",
                                           std::string("inject=write:error=") + c.error + ":when=1",
                                           ExportBinary().string(),
                                           "-a",
                                           "a b",
                                           "-f",
                                           (dir / "book.xlsx").string()};
    const testing_support::RunResult run = testing_support::StartProgram(argv)->Wait();
    EXPECT_EQ(run.exit_status, 1) << "signal " << run.signal << ": " << run.err;
    EXPECT_EQ(FatalText(testing_support::ReadFile(err)),
              std::string(kStart) + "failed to create F5 authenticated request: " + testing_support::kCurlBlankInUrl);
  }
}

}  // namespace

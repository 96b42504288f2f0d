// The tests' one way to run a program as a child process: the built ltm-export, a Python script,
// the test device; its exit status and both output streams collected.
#pragma once

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <sys/types.h>

namespace testing_support {

struct RunOptions {
  std::filesystem::path cwd;                    // empty: the test process's own folder
  std::optional<std::vector<std::string>> env;  // "NAME=value" entries; nullopt: inherited
  // When set, the program runs through tools/with-test-ca: in a mount namespace of its own in which
  // this PEM file is the only trusted root under /etc/ssl/certs (the system's trust store). As a
  // normal user that namespace sits in a user namespace, where the program runs as its root.
  std::optional<std::filesystem::path> trust_ca;
  // Then the child is killed: a guard against a run that hangs, far beyond any run's time on a busy
  // machine, so that it never decides a test that would pass.
  std::chrono::milliseconds timeout{300000};
  // Standard output or error a pipe whose read end is closed before the child writes: each write
  // to it fails with EPIPE, or raises SIGPIPE, whose action the child starts with as the default.
  // Nothing is then collected from that stream.
  bool closed_stdout = false;
  bool closed_stderr = false;
  // Standard error not open at all, as after `2>&-` in a shell: the child's descriptor 2 is free
  // for the next file it opens. Nothing is collected from it.
  bool no_stderr = false;
};

struct RunResult {
  int exit_status = -1;  // -1 when the child did not exit by itself
  int signal = 0;        // the signal that ended it, if any
  bool timed_out = false;
  std::string out;  // standard output
  std::string err;  // standard error
};

// A started child. Its output is collected in the background so that it never blocks on a full
// pipe. The destructor kills and reaps a child that is still running.
class RunningBinary {
 public:
  RunningBinary(pid_t pid, int out_fd, int err_fd, std::chrono::milliseconds timeout);
  RunningBinary(const RunningBinary&) = delete;
  RunningBinary& operator=(const RunningBinary&) = delete;
  ~RunningBinary();

  pid_t pid() const { return pid_; }
  // Waits for the child's end (killing it at the timeout) and for the end of its output.
  RunResult Wait();
  // Sends SIGTERM, then kills the child if it has not ended within `grace`; gives what Wait gives.
  RunResult Stop(std::chrono::milliseconds grace);
  // Waits until the child has written a whole first line to standard output or has closed it, for
  // at most `timeout`; that line without its newline, or nullopt.
  std::optional<std::string> FirstLine(std::chrono::milliseconds timeout);

 private:
  void Drain(int out_fd, int err_fd);

  pid_t pid_;
  std::chrono::steady_clock::time_point deadline_;
  bool reaped_ = false;
  RunResult result_;
  std::mutex output_mutex_;  // guards result_.out and result_.err while the reader runs
  std::condition_variable output_changed_;
  bool output_ended_ = false;
  std::thread reader_;
};

// `args` are the words after the program name; the program is ExportBinary().
std::unique_ptr<RunningBinary> StartBinary(const std::vector<std::string>& args, const RunOptions& options = {});
RunResult RunBinary(const std::vector<std::string>& args, const RunOptions& options = {});

// The words' texts as execve(2) takes them, ending with a null pointer; they point into `words`.
std::vector<char*> Pointers(std::vector<std::string>& words);

// The text of the fatal report on standard error `err`, after checking that it is one line of the
// form "YYYY/MM/DD HH:MM:SS text\n"; otherwise a description of what `err` holds instead.
std::string FatalText(const std::string& err);

// The same for any program: `argv[0]` is looked up on PATH when it holds no "/".
std::unique_ptr<RunningBinary> StartProgram(const std::vector<std::string>& argv, const RunOptions& options = {});

}  // namespace testing_support

// Child processes for end-to-end tests: fork and exec with pipes, output drained by a thread.
#include "support/run_binary.hpp"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <regex>
#include <stdexcept>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/paths.hpp"

namespace testing_support {
namespace {

// Starts a program with pipes on its standard output and error and follows it to its end.
// StartProgram finds the command, forks and hands the read ends to a RunningBinary, whose thread
// runs Drain and gathers the output in result_ under output_mutex_. FirstLine watches that output
// grow; Stop sends SIGTERM and goes on to Wait, which reaps the child, kills it once deadline_ has
// passed and joins the thread. reaped_ records that the child is gone, so pid_ gets no further
// signal.
std::string FindOnPath(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  const char* path = std::getenv("PATH");
  const std::string dirs = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= dirs.size()) {
    // The last folder has no colon after it: for "/bin" end becomes 4, start then 5, and the loop
    // stops.
    const std::size_t end = std::min(dirs.find(':', start), dirs.size());
    std::string candidate = dirs.substr(start, end - start) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  throw std::runtime_error("not found on PATH: " + name);
}

}  // namespace

// The pointers lead into the strings of `words`, which must outlive them unchanged. execve needs
// the null at the end.
std::vector<char*> Pointers(std::vector<std::string>& words) {
  std::vector<char*> pointers;
  pointers.reserve(words.size() + 1);
  for (std::string& word : words) pointers.push_back(word.data());
  pointers.push_back(nullptr);
  return pointers;
}

RunningBinary::RunningBinary(pid_t pid, int out_fd, int err_fd, std::chrono::milliseconds timeout)
    : pid_(pid), deadline_(std::chrono::steady_clock::now() + timeout) {
  // Started in the body, when the members that Drain uses exist.
  reader_ = std::thread(&RunningBinary::Drain, this, out_fd, err_fd);
}

void RunningBinary::Drain(int out_fd, int err_fd) {
  pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  std::string* sinks[2] = {&result_.out, &result_.err};
  int open_count = 2;
  char buffer[65536];
  while (open_count > 0) {
    // Waiting on both pipes at once keeps the child from blocking on a full one while the other is
    // being read.
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        const std::lock_guard lock(output_mutex_);
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close(fds[i].fd);
        // poll skips a negative descriptor, so the closed pipe is not reported again.
        fds[i].fd = -1;
        --open_count;
      }
    }
    output_changed_.notify_all();
  }
  const std::lock_guard lock(output_mutex_);
  // Wakes a FirstLine that would otherwise wait its full timeout for a line that cannot come.
  output_ended_ = true;
  output_changed_.notify_all();
}

std::optional<std::string> RunningBinary::FirstLine(std::chrono::milliseconds timeout) {
  std::unique_lock lock(output_mutex_);
  output_changed_.wait_for(lock, timeout, [&] { return output_ended_ || result_.out.find('\n') != std::string::npos; });
  const std::size_t end = result_.out.find('\n');
  if (end == std::string::npos) return std::nullopt;
  return result_.out.substr(0, end);
}

RunResult RunningBinary::Stop(std::chrono::milliseconds grace) {
  if (!reaped_) {
    kill(pid_, SIGTERM);
    // The grace can only shorten the deadline: with 10 s left and a grace of 2 s, 2 s remain; with
    // 1 s left, it stays 1 s.
    deadline_ = std::min(deadline_, std::chrono::steady_clock::now() + grace);
  }
  return Wait();
}

RunningBinary::~RunningBinary() {
  if (!reaped_) {
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  // Destroying a thread that is still joinable would terminate the test process.
  if (reader_.joinable()) reader_.join();
}

RunResult RunningBinary::Wait() {
  if (reaped_) return result_;
  int status = 0;
  for (;;) {
    // WNOHANG returns at once, so the loop can check the deadline about every 5 ms.
    const pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) break;
    if (done < 0 && errno != EINTR) throw std::runtime_error("waitpid failed");
    if (std::chrono::steady_clock::now() >= deadline_) {
      result_.timed_out = true;
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  reaped_ = true;
  if (WIFEXITED(status)) result_.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result_.signal = WTERMSIG(status);
  // Only after the join are both outputs complete and free to read without the lock.
  reader_.join();
  return result_;
}

std::unique_ptr<RunningBinary> StartProgram(const std::vector<std::string>& argv_words, const RunOptions& options) {
  std::vector<std::string> words;
  if (options.trust_ca) {
    words = {"/bin/sh", (SourceDir() / "tools" / "with-test-ca").string(), options.trust_ca->string()};
  }
  words.insert(words.end(), argv_words.begin(), argv_words.end());
  // Resolved before the fork, since execve does not search PATH.
  words[0] = FindOnPath(words[0]);
  std::vector<char*> argv = Pointers(words);

  std::vector<std::string> env_words = options.env.value_or(std::vector<std::string>{});
  std::vector<char*> env_pointers = Pointers(env_words);
  // Without options.env the child inherits this process's environment; an empty list gives it an
  // empty one.
  char** envp = options.env ? env_pointers.data() : environ;
  const std::string cwd = options.cwd.string();

  int out_pipe[2];
  int err_pipe[2];
  int broken_pipe[2];  // the child's write end only; the read end is closed in both processes
  if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0 || pipe2(broken_pipe, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  // With no reader left, writing to the other end fails with EPIPE.
  close(broken_pipe[0]);
  const int out_fd = options.closed_stdout ? broken_pipe[1] : out_pipe[1];
  const int err_fd = options.closed_stderr ? broken_pipe[1] : err_pipe[1];
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // Only async-signal-safe calls between fork and exec: the test process has threads.
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
    if (dup2(out_fd, STDOUT_FILENO) < 0 || dup2(err_fd, STDERR_FILENO) < 0) _exit(126);
    if (options.no_stderr) close(STDERR_FILENO);
    // A signal the test process ignores would stay ignored across exec.
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    sigaction(SIGPIPE, &default_action, nullptr);
    const int null_fd = open("/dev/null", O_RDONLY);
    // After no_stderr, open may return the freed 2; closing it leaves the program without standard
    // error, as asked. A result of 0 is already standard input.
    if (null_fd > STDIN_FILENO) {
      dup2(null_fd, STDIN_FILENO);
      close(null_fd);
    }
    execve(argv[0], argv.data(), envp);
    _exit(127);
  }
  // While the parent held a write end, Drain would never see end of file.
  close(out_pipe[1]);
  close(err_pipe[1]);
  close(broken_pipe[1]);
  return std::make_unique<RunningBinary>(pid, out_pipe[0], err_pipe[0], options.timeout);
}

std::unique_ptr<RunningBinary> StartBinary(const std::vector<std::string>& args, const RunOptions& options) {
  std::vector<std::string> argv = {ExportBinary().string()};
  argv.insert(argv.end(), args.begin(), args.end());
  return StartProgram(argv, options);
}

RunResult RunBinary(const std::vector<std::string>& args, const RunOptions& options) {
  return StartBinary(args, options)->Wait();
}

std::string FatalText(const std::string& err) {
  static const std::regex kLine(R"(^\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} ([^\n]*)\n$)");
  std::smatch match;
  // The whole text must match, so a second line or a missing line end gives the "not one" answer.
  if (!std::regex_match(err, match, kLine)) return "not one fatal report line: [" + err + "]";
  return match[1];
}

}  // namespace testing_support

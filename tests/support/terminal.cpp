// The pseudo-terminal runner and the replay of what a terminal shows.
#include "support/terminal.hpp"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <stdexcept>
#include <tuple>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "support/paths.hpp"

namespace testing_support {
namespace {

constexpr std::string_view kEraseToEnd = "\x1b[K";

// Reads the terminal's side until every descriptor of the terminal is closed, typing ^C once
// `interrupt_on` has come (when set) and writing a byte to `to_background` once `background_on` has
// come (when set); the child is killed at `deadline` if it has not ended by then.
std::string ReadUntilClosed(int master, pid_t pid, std::string_view interrupt_on, std::string_view background_on,
                            int to_background, std::chrono::steady_clock::time_point deadline, bool* timed_out) {
  bool interrupted = interrupt_on.empty();
  bool backgrounded = background_on.empty();
  std::string bytes;
  char buffer[4096];
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd p{master, POLLIN, 0};
    const int ready = poll(&p, 1, *timed_out ? -1 : static_cast<int>(std::max<std::int64_t>(left.count(), 0)));
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) {
      *timed_out = true;
      kill(pid, SIGKILL);
      continue;
    }
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n > 0) {
      bytes.append(buffer, static_cast<std::size_t>(n));
      if (!interrupted && bytes.find(interrupt_on) != std::string::npos) {
        interrupted = true;
        if (write(master, "\x03", 1) != 1) throw std::runtime_error("cannot type ^C");
      }
      if (!backgrounded && bytes.find(background_on) != std::string::npos) {
        backgrounded = true;
        if (write(to_background, "b", 1) != 1) throw std::runtime_error("cannot move the run to the background");
      }
    } else if (n == 0 || errno != EINTR) {
      return bytes;  // EIO: the last descriptor of the terminal's side is closed
    }
  }
}

}  // namespace

std::string Screen::Text() const {
  std::size_t end = lines.size();
  while (end > 0 && lines[end - 1].empty()) --end;
  std::string text;
  for (std::size_t i = 0; i < end; ++i) text += lines[i] + "\n";
  return text;
}

Screen Replay(std::string_view bytes) {
  Screen screen;
  screen.lines.emplace_back();
  std::size_t column = 0;
  while (!bytes.empty()) {
    std::string& line = screen.lines.back();
    const char c = bytes.front();
    if (bytes.starts_with(kEraseToEnd)) {
      line.resize(std::min(line.size(), column));
      bytes.remove_prefix(kEraseToEnd.size());
      continue;
    }
    bytes.remove_prefix(1);
    if (c == '\r') {
      if (!line.empty()) screen.frames.push_back(line);
      column = 0;
    } else if (c == '\n') {
      screen.lines.emplace_back();
      screen.lines.back().resize(column, ' ');
    } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
      screen.unknown.push_back(c);
    } else {
      if (line.size() < column + 1) line.resize(column + 1, ' ');
      line[column++] = c;
    }
  }
  return screen;
}

PseudoTerminal::PseudoTerminal(unsigned short columns) {
  winsize size{};
  size.ws_row = 24;
  size.ws_col = columns;
  if (openpty(&terminal_, &program_, nullptr, nullptr, &size) != 0) throw std::runtime_error("openpty failed");
  fcntl(terminal_, F_SETFD, FD_CLOEXEC);
  fcntl(program_, F_SETFD, FD_CLOEXEC);
}

PseudoTerminal::~PseudoTerminal() {
  CloseProgramSide();
  close(terminal_);
}

void PseudoTerminal::CloseProgramSide() {
  if (program_ >= 0) close(program_);
  program_ = -1;
}

Screen PseudoTerminal::Finish() {
  CloseProgramSide();
  std::string bytes;
  char buffer[4096];
  for (ssize_t n; (n = read(terminal_, buffer, sizeof buffer)) > 0;) bytes.append(buffer, static_cast<std::size_t>(n));
  return Replay(bytes);
}

TerminalRun RunOnTerminal(const std::vector<std::string>& args, const RunOptions& options,
                          const TerminalOptions& terminal_options) {
  const Stream out = terminal_options.out;
  const Stream err = terminal_options.err;
  std::vector<std::string> words;
  if (options.trust_ca) {
    words = {"/bin/sh", (SourceDir() / "tools" / "with-test-ca").string(), options.trust_ca->string()};
  }
  words.push_back(ExportBinary().string());
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv = Pointers(words);

  std::vector<std::string> env_words;
  for (char** e = environ; *e != nullptr; ++e) {
    if (std::strncmp(*e, "TERM=", 5) != 0) env_words.emplace_back(*e);
  }
  env_words.push_back("TERM=" + terminal_options.term);
  std::vector<char*> envp = Pointers(env_words);
  const std::string cwd = options.cwd.string();

  const std::filesystem::path files = MakeTempDir();
  const std::string out_path = (files / "stdout").string();
  const std::string err_path = (files / "stderr").string();
  PseudoTerminal pty(terminal_options.columns);
  const int master = pty.terminal();
  const int terminal = pty.fd();
  if (!terminal_options.interrupt_on.empty()) {
    // The line discipline sends SIGINT before it echoes "^C", so the echo would race with what the
    // program writes on the signal.
    termios modes{};
    tcgetattr(terminal, &modes);
    modes.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(terminal, TCSANOW, &modes);
  }
  const int out_fd = out == Stream::kFile ? open(out_path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600) : terminal;
  const int err_fd = err == Stream::kFile ? open(err_path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600) : terminal;
  if (out_fd < 0 || err_fd < 0) throw std::runtime_error("cannot create the output files");

  // The other process group that takes the terminal's foreground: it waits for a byte on this pipe.
  int background_pipe[2] = {-1, -1};
  const bool moves_to_background = !terminal_options.background_on.empty();
  const std::string& moved_file = terminal_options.moved_file;
  if (moves_to_background && pipe2(background_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");

  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // Only async-signal-safe calls between fork and exec: the test process has threads.
    if (setsid() < 0 || ioctl(terminal, TIOCSCTTY, 0) != 0) _exit(126);
    if (moves_to_background) {
      const pid_t holder = fork();
      if (holder < 0) _exit(126);
      if (holder == 0) {
        // In a group of its own in the session, it takes the foreground when told, and ends when
        // the test closes the pipe. A group outside the foreground may take it only with SIGTTOU
        // ignored. It holds no descriptor of the terminal while it waits, so that the run's end
        // still closes the terminal's last one.
        setpgid(0, 0);
        std::ignore = signal(SIGTTOU, SIG_IGN);  // fails only for a number that is not a signal's
        close(master);
        close(terminal);
        if (out_fd != terminal) close(out_fd);
        if (err_fd != terminal) close(err_fd);
        close(background_pipe[1]);
        char byte = 0;
        if (read(background_pipe[0], &byte, 1) == 1) {
          const int tty = open("/dev/tty", O_RDWR | O_NOCTTY);
          if (tty >= 0) {
            tcsetpgrp(tty, getpgrp());
            close(tty);
          }
          if (!moved_file.empty()) {
            const int moved = open(moved_file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
            if (moved >= 0) close(moved);
          }
        }
        while (read(background_pipe[0], &byte, 1) > 0) {
        }
        _exit(0);
      }
    }
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
    if (dup2(terminal, STDIN_FILENO) < 0 || dup2(out_fd, STDOUT_FILENO) < 0 || dup2(err_fd, STDERR_FILENO) < 0) {
      _exit(126);
    }
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    sigaction(SIGPIPE, &default_action, nullptr);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  pty.CloseProgramSide();
  if (out == Stream::kFile) close(out_fd);
  if (err == Stream::kFile) close(err_fd);
  if (moves_to_background) close(background_pipe[0]);

  TerminalRun result;
  result.terminal =
      ReadUntilClosed(master, pid, terminal_options.interrupt_on, terminal_options.background_on, background_pipe[1],
                      std::chrono::steady_clock::now() + options.timeout, &result.run.timed_out);
  if (moves_to_background) close(background_pipe[1]);  // the holder ends
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) result.run.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.run.signal = WTERMSIG(status);
  result.run.out = ReadFile(out_path);
  result.run.err = ReadFile(err_path);
  return result;
}

}  // namespace testing_support

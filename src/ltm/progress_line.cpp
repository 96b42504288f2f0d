// The progress line, and the run's one on standard error.
#include "ltm/progress_line.hpp"

#include <cstdlib>
#include <tuple>

#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "os/unique_fd.hpp"

namespace ltm {
namespace {

// Whether the process is in the background of the terminal `fd`. A terminal that is not the
// process's controlling terminal has no foreground to compare with: then it is not.
// Async-signal-safe.
bool InBackground(int fd) {
  const pid_t foreground = tcgetpgrp(fd);
  return foreground >= 0 && foreground != getpgrp();
}

// Set once by StartProgressLine; read by the program's interrupt handler too.
std::atomic<ProgressLine*> g_line{nullptr};
static_assert(std::atomic<ProgressLine*>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "the interrupt handler reads them");

}  // namespace

std::string ProgressText(Stage stage, std::size_t done, std::size_t total) {
  switch (stage) {
    case Stage::kTransaction: return "opening the transaction";
    case Stage::kVirtualServers: return "listing the virtual servers";
    case Stage::kPoolMembers:
      return "listing pool members: " + std::to_string(done) + " of " + std::to_string(total) + " servers";
    case Stage::kProfiles: return "listing the profiles";
    case Stage::kInventorySave: return "saving the inventory";
    case Stage::kProfilesSave: return "saving the profiles";
  }
  return {};
}

void ProgressLine::Show(Stage stage, std::size_t done, std::size_t total, Clock::time_point now) {
  if (stage_ == stage && now - drawn_at_ < kRedrawInterval) return;
  stage_ = stage;
  drawn_at_ = now;
  Draw(ProgressText(stage, done, total));
}

void ProgressLine::Draw(std::string_view text) {
  // A line drawn before stays on the screen, and shown_ with it: see TakeOffBeforeLine.
  if (InBackground(fd_)) return;
  // A line as wide as the terminal would wrap, and "\r" could no longer reach its start. A width
  // of 0 is a terminal that does not know its size: the line is drawn whole.
  winsize size{};
  if (ioctl(fd_, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
    if (size.ws_col < kMinColumns) {
      // Nothing is left to do if the write fails: the next draw tries again.
      std::ignore = os::WriteAllSignalSafe(fd_, TakeOff());
      return;
    }
    if (text.size() >= size.ws_col) text = text.substr(0, size.ws_col - 1U);
  }
  // Overwritten, then cut, so that the line never flickers blank; in one write, so that no other
  // write lands inside it.
  const std::string bytes = "\r" + std::string(text) + std::string(kEraseToEnd);
  // A line that cannot be drawn is no failure of the run: the next draw tries again.
  std::ignore = os::WriteAllSignalSafe(fd_, bytes);
  shown_.store(true);
}

void ProgressLine::Erase() {
  // The run has ended well; a line left on a terminal that refuses writes harms nothing.
  std::ignore = os::WriteAllSignalSafe(fd_, TakeOff());
}

std::string_view ProgressLine::TakeOff() noexcept {
  if (!shown_.exchange(false) || InBackground(fd_)) return {};
  return kErase;
}

std::string_view ProgressLine::TakeOffBeforeLine() noexcept {
  if (!shown_.exchange(false)) return {};
  return InBackground(fd_) ? kLeave : kErase;
}

void StartProgressLine() {
  const char* term = std::getenv("TERM");  // NOLINT(concurrency-mt-unsafe): the run has one thread
  if (isatty(STDERR_FILENO) == 0 || (term != nullptr && std::string_view(term) == "dumb")) return;
  static ProgressLine line(STDERR_FILENO);
  g_line.store(&line);
  line.Show(Stage::kTransaction, 0, 0, ProgressLine::Clock::now());
}

void ShowProgress(Stage stage, std::size_t done, std::size_t total) {
  if (ProgressLine* line = g_line.load()) line->Show(stage, done, total, ProgressLine::Clock::now());
}

void EndProgressLine() {
  if (ProgressLine* line = g_line.load()) line->Erase();
}

std::string_view TakeOffProgressLine() noexcept {
  ProgressLine* line = g_line.load();
  return line != nullptr ? line->TakeOff() : std::string_view();
}

std::string_view TakeOffProgressLineBeforeLine() noexcept {
  ProgressLine* line = g_line.load();
  return line != nullptr ? line->TakeOffBeforeLine() : std::string_view();
}

}  // namespace ltm

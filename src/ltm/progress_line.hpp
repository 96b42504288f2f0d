// The progress line: on a terminal, one line on standard error that says what the run is doing
// and how far it has got, redrawn in place and erased before the run ends. Anywhere else
// (a file, a pipe, cron) it writes nothing at all.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace ltm {

// The stages of a run, in their order.
enum class Stage { kTransaction, kVirtualServers, kPoolMembers, kProfiles, kInventorySave, kProfilesSave };

// The line's text for `stage`; `done` and `total` count servers and are read for kPoolMembers only:
// "listing pool members: 3 of 5000 servers".
std::string ProgressText(Stage stage, std::size_t done, std::size_t total);

// A progress line on the terminal `fd`. A change of stage is drawn at once (six a run); a new
// count within a stage at most once per kRedrawInterval, by the monotonic clock. A draw is "\r",
// the text cut to the terminal's width less one column, and erase-to-end-of-line, in one write;
// nothing is written while the process is in the background of the terminal (a job moved there
// with ^Z and bg), so that it neither stops on SIGTTOU nor writes over the shell's lines, and
// nothing on a terminal narrower than kMinColumns.
class ProgressLine {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kRedrawInterval{250};
  // Erase from the cursor to the end of the line (ECMA-48 EL), which every terminal emulator knows.
  static constexpr std::string_view kEraseToEnd = "\x1b[K";
  // Carriage return and erase-line: what takes the line off the screen.
  static constexpr std::string_view kErase = "\r\x1b[K";
  // What ends a line left on the screen when the process is in the background: the erase could
  // wipe what the shell has written on that line since, a newline only moves the cursor on.
  static constexpr std::string_view kLeave = "\n";
  // The narrowest terminal that shows the line: its 19 characters hold enough of every stage's
  // words to tell the stages apart ("listing pool member", "saving the inventor"); narrower, the
  // cut words say nothing, and at one column no cut is possible at all.
  static constexpr unsigned kMinColumns = 20;

  explicit ProgressLine(int fd) : fd_(fd) {}

  // Says that the run is at `stage` (see ProgressText) at the time `now`; draws it when due.
  void Show(Stage stage, std::size_t done, std::size_t total, Clock::time_point now);
  // Takes the line off the screen; a later Show draws it again.
  void Erase();
  // kErase when the line is on the screen (and the process not in the background of the
  // terminal), marking it gone; otherwise nothing. Takes no lock and writes nothing, so a signal
  // handler can call it: async-signal-safe.
  std::string_view TakeOff() noexcept;
  // What must go before a line of our own on the terminal so that it starts a line: TakeOff's
  // kErase, or kLeave when the line was left on the screen by a process now in the background,
  // marking it gone; otherwise nothing. Async-signal-safe, like TakeOff.
  std::string_view TakeOffBeforeLine() noexcept;

 private:
  void Draw(std::string_view text);

  const int fd_;
  std::optional<Stage> stage_;
  Clock::time_point drawn_at_{};
  std::atomic<bool> shown_{false};  // read by the interrupt handler
};

// Decides once, after the start-up workbook, whether the run shows a progress line: when
// standard error is a terminal and TERM is not "dumb" (a terminal that knows no erase-line). If
// so, it shows the run's first stage, the transaction. It installs nothing: the program's interrupt
// handler (SetUpSignals) takes the line off the screen through TakeOffProgressLine.
void StartProgressLine();

// The run's progress line (standard error) at `stage`; nothing when the run shows none.
void ShowProgress(Stage stage, std::size_t done = 0, std::size_t total = 0);

// Takes the run's progress line off the screen at the end of a successful run.
void EndProgressLine();

// ProgressLine::TakeOff on the run's progress line; nothing when the run shows none. For the
// program's interrupt handler. Async-signal-safe.
std::string_view TakeOffProgressLine() noexcept;

// ProgressLine::TakeOffBeforeLine on the run's progress line; nothing when the run shows none. For
// the fatal report, which writes it in front of its line in the same write. Async-signal-safe.
std::string_view TakeOffProgressLineBeforeLine() noexcept;

}  // namespace ltm

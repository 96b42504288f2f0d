// The process's signal set-up, and its one interrupt handler.
#include "ltm/signals.hpp"

#include <cerrno>
#include <csignal>
#include <string_view>
#include <tuple>

#include <unistd.h>

#include "ltm/progress_line.hpp"
#include "os/unique_fd.hpp"
#include "save/temp_file_registry.hpp"

namespace ltm {
namespace {

// Every clean-up an interrupting signal needs, then the end by that signal, as if it had not been
// caught (the shell sees 128+n). Only async-signal-safe calls.
void OnInterrupt(int signal_number) {
  const int saved_errno = errno;
  // Off the screen first, so that the shell's report of the signal stands on its own line.
  const std::string_view erase = TakeOffProgressLine();
  // Nothing is left to do if the write fails.
  std::ignore = os::WriteAllSignalSafe(STDERR_FILENO, erase);
  save::RemoveRegisteredTempFile();
  // The process now ends by this signal's default action, once the handler returns and the
  // signal (blocked while its handler runs) is delivered again.
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  sigaction(signal_number, &default_action, nullptr);
  // Nothing is left to do if the re-raise fails; returning lets the interrupted call go on.
  std::ignore = raise(signal_number);
  errno = saved_errno;
}

// Whether the action for `signal_number` is still the default one the process started with; an
// ignored signal (SIGHUP under nohup) stays ignored.
bool AtDefault(int signal_number) {
  struct sigaction current {};
  return sigaction(signal_number, nullptr, &current) == 0 && current.sa_handler == SIG_DFL &&
         (current.sa_flags & SA_SIGINFO) == 0;
}

}  // namespace

void SetUpSignals() {
  // signal() fails only for a number that is not a signal's.
  std::ignore = std::signal(SIGPIPE, SIG_IGN);
  if (AtDefault(SIGXFSZ)) std::ignore = std::signal(SIGXFSZ, SIG_IGN);  // as above

  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  // One handler at a time: a second interrupt waits until the first one has re-raised.
  for (const int s : kInterruptSignals) sigaddset(&action.sa_mask, s);
  for (const int s : kInterruptSignals) {
    if (AtDefault(s)) sigaction(s, &action, nullptr);
  }
}

}  // namespace ltm

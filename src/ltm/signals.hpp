// The process's signal set-up, made once by the program at start: the one place that installs a
// signal handler.
#pragma once

#include <array>
#include <csignal>

namespace ltm {

// The signals that the interrupt handler takes.
inline constexpr std::array<int, 4> kInterruptSignals{SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Ignores SIGPIPE, so that a closed pipe on standard output or error fails that write (EPIPE)
// instead of ending the run, and SIGXFSZ when at its default, so that a file-size limit fails a
// write like a full disk instead of killing. Installs the one interrupt handler for SIGINT,
// SIGTERM, SIGHUP and SIGQUIT, each where its action is the default (an ignored SIGHUP, as under
// nohup, stays ignored): it takes the progress line off the screen, removes the temporary file
// under way (save::RemoveRegisteredTempFile), restores the signal's default action and raises it
// again, so the process ends by it.
void SetUpSignals();

}  // namespace ltm

// The process's signal set-up.
#include "ltm/signals.hpp"

#include <csignal>

#include "save/interrupt_cleanup.hpp"

namespace ltm {

void SetUpSignals() {
  static_cast<void>(std::signal(SIGPIPE, SIG_IGN));  // fails only for a number that is not a signal's
  save::InstallInterruptCleanup();
}

}  // namespace ltm

// The process's signal set-up, made once by the program at start.
#pragma once

namespace ltm {

// Ignores SIGPIPE, so that a closed pipe on standard output or error fails that write (EPIPE)
// instead of ending the run, and installs the safe save's clean-up: an interrupting signal removes
// every temporary file under way before the process ends by it, and a file-size limit fails a
// write instead of killing (save::InstallInterruptCleanup). Call before any thread starts.
void SetUpSignals();

}  // namespace ltm

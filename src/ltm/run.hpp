// The program's road from the command line to the exit status.
#pragma once

namespace ltm {

// Start-up, the export, the exit status.
int Main(int argc, char** argv);

}  // namespace ltm

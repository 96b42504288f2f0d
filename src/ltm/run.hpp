// The program's road from the command line to the exit status.
#pragma once

namespace ltm {

// Start-up, then the export; the exit status of a run that reaches its end.
int Main(int argc, char** argv);

// The export, run once start-up has set the settings and started the start-up workbook task.
// Every failure on it ends the process with a fatal report; it returns the exit status 0.
int RunExport();

}  // namespace ltm

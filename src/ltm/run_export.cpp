// The export run after start-up.
#include "ltm/run.hpp"

#include "ltm/startup.hpp"

namespace ltm {

// Until the device client exists the run has nothing to export: it only lets the start-up
// workbook be written.
int RunExport() {
  WaitForStartupWorkbook();
  return 0;
}

}  // namespace ltm

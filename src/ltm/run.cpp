// The entry of the program's logic.
#include "ltm/run.hpp"

#include "ltm/startup.hpp"

namespace ltm {

int Main(int argc, char** argv) {
  Startup(argc, argv);
  return RunExport();
}

}  // namespace ltm

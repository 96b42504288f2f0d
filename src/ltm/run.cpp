#include "ltm/run.hpp"

namespace ltm {

int Main(int, char**) { return 0; }

}  // namespace ltm

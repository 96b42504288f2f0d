// The usage text ltm-export prints.
#include "support/usage.hpp"

namespace testing_support {

// Only the heading varies, with `program` inserted as given. Each description line starts with
// four spaces and a tab, which must survive editing because tests compare the text exactly.
std::string ExpectedUsage(std::string_view program) {
  return "Usage of " + std::string(program) +
         ":\n"
         "  -a string\n"
         "    \tHost ip address. (default \"192.168.1.245\")\n"
         "  -f string\n"
         "    \tSpecifies an alternative configuration file. (default \"/tmp/ltm.xlsx\")\n"
         "  -p string\n"
         "    \tPassword to login to the host.\n"
         "  -u string\n"
         "    \tusername to login to the host. (default \"admin\")\n";
}

}  // namespace testing_support

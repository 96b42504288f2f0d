// Storage of the module-wide settings; their values come from start-up.
#include "ltm/settings.hpp"

namespace ltm {

std::string host;
std::string user;
std::string password;
std::string file;

}  // namespace ltm

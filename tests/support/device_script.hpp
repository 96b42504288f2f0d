// Test-device routes from a script file written by tools/device_config.py (--script).
#pragma once

#include <filesystem>
#include <vector>

#include "support/test_device.hpp"

namespace testing_support {

// Throws when the file is not such a script.
std::vector<Route> RoutesFromScript(const std::filesystem::path& script);

}  // namespace testing_support

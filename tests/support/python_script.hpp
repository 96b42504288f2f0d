// Runs a Python script of the tests under Debian's own interpreter, as users' programs run.
#pragma once

#include <filesystem>
#include <string>

#include "error.hpp"

namespace testing_support {

// What `/usr/bin/python3 SCRIPT ARGUMENT` writes to standard output. Errors: what it wrote to
// standard error when it fails, or its exit status when it wrote nothing there.
Result<std::string> RunPythonScript(const std::filesystem::path& script, const std::filesystem::path& argument);

}  // namespace testing_support

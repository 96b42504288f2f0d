// The tests' Python scripts, run as child processes.
#include "support/python_script.hpp"

#include "support/run_binary.hpp"

namespace testing_support {

Result<std::string> RunPythonScript(const std::filesystem::path& script, const std::filesystem::path& argument) {
  const RunResult run = StartProgram({"/usr/bin/python3", script.string(), argument.string()})->Wait();
  if (run.exit_status != 0)
    return Fail(run.err.empty() ? "python3 ended with status " + std::to_string(run.exit_status) : run.err);
  return run.out;
}

}  // namespace testing_support

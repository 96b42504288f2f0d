// The tests' Python scripts, run through a shell with every path quoted.
#include "support/python_script.hpp"

#include <cstdio>

#include "support/paths.hpp"

namespace testing_support {
namespace {

// `text` as one word of the shell, whatever it holds.
std::string ShellWord(const std::string& text) {
  std::string out = "'";
  for (const char c : text) {
    if (c == '\'') out.append("'\\''");
    else out.push_back(c);
  }
  out.push_back('\'');
  return out;
}

}  // namespace

Result<std::string> RunPythonScript(const std::filesystem::path& script, const std::filesystem::path& argument) {
  const std::filesystem::path errors = MakeTempDir() / "python.err";
  const std::string command = "/usr/bin/python3 " + ShellWord(script.string()) + " " + ShellWord(argument.string()) +
                              " 2>" + ShellWord(errors.string());
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return Fail("cannot start python3");
  std::string output;
  char buffer[65536];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  if (pclose(pipe) != 0) return Fail(ReadFile(errors));
  return output;
}

}  // namespace testing_support

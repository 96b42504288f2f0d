// Paths compiled into the test support library by CMake.
#include "support/paths.hpp"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <tuple>
#include <vector>

#include <unistd.h>

namespace testing_support {
namespace {

// Gives tests their compiled-in paths, file contents and scratch folders. MakeTempDir records each
// folder in temp_dirs under temp_dirs_mutex, as tests may ask from several threads, and
// RemoveTempDirs deletes them all at normal exit.
std::mutex temp_dirs_mutex;
// Made on first use and never deleted, so that no static destructor can end the list before the
// exit handler reads it.
std::vector<std::filesystem::path>* temp_dirs = nullptr;

void RemoveTempDirs() {
  const std::lock_guard lock(temp_dirs_mutex);
  if (temp_dirs == nullptr) return;
  for (const auto& dir : *temp_dirs) {
    std::error_code ignored;
    // The overload with an error code keeps a failed removal from throwing out of an exit handler,
    // which would terminate the process.
    std::filesystem::remove_all(dir, ignored);
  }
}

}  // namespace

std::filesystem::path SourceDir() { return LTM_SOURCE_DIR; }
std::filesystem::path FixtureDir() { return LTM_FIXTURE_DIR; }
std::filesystem::path ExportBinary() { return LTM_EXPORT_BINARY; }
std::filesystem::path FailingAllocationsLibrary() { return LTM_FAILING_ALLOCATIONS; }
std::filesystem::path FailingRemovalsLibrary() { return LTM_FAILING_REMOVALS; }

std::string ReadFixture(const std::string& name) {
  const std::ifstream in(FixtureDir() / name, std::ios::binary);
  if (!in) throw std::runtime_error("missing fixture " + (FixtureDir() / name).string());
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::string ReadFile(const std::filesystem::path& path) {
  const std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::filesystem::path MakeTempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "ltm-test-XXXXXX").string();
  // mkdtemp replaces the six X in place, so pattern holds the folder's real name from here on.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  const std::lock_guard lock(temp_dirs_mutex);
  // True for the first folder alone, so the handler is registered once.
  if (temp_dirs == nullptr) {
    temp_dirs = new std::vector<std::filesystem::path>;
    // Without the handler the folders stay behind, as after a test that crashed.
    std::ignore = std::atexit(RemoveTempDirs);
  }
  temp_dirs->push_back(pattern);
  return pattern;
}

std::vector<std::string> EntryNames(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename());
  // directory_iterator gives entries in no set order.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace testing_support

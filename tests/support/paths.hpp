// Where tests find the source tree, the device answers, the built binary and scratch space.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

std::filesystem::path SourceDir();
// tests/fixtures/device: device answers in the shapes real devices send (see its README.md).
std::filesystem::path FixtureDir();
std::string ReadFixture(const std::string& name);
// The whole file's bytes; empty when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);
std::filesystem::path ExportBinary();
// The library that, preloaded (LD_PRELOAD) into a program, fails every allocation of at least
// LTM_TEST_FAIL_ALLOCATIONS_FROM bytes.
std::filesystem::path FailingAllocationsLibrary();
// The library that, preloaded into a program, fails every unlinkat(2) of a save's temporary file.
std::filesystem::path FailingRemovalsLibrary();
// A fresh empty folder under the system's temp folder, removed when the test process ends.
std::filesystem::path MakeTempDir();
// The names of the entries in `dir`, sorted.
std::vector<std::string> EntryNames(const std::filesystem::path& dir);

}  // namespace testing_support

// The parts of a workbook package as Python's zipfile unpacks them: each part's exact bytes, for
// tests that compare a part's XML whole.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "error.hpp"

namespace testing_support {

using PackageParts = std::vector<std::pair<std::string, std::string>>;  // name and bytes, in archive order

// Every entry of the zip archive at `path`, in archive order, each checked against its CRC.
// Errors: "zipfile: <what Python printed>".
Result<PackageParts> ReadPackageParts(const std::filesystem::path& path);

// The part `name` of the package at `path`; empty when it has none, "error: ..." when the package
// does not unpack.
std::string PartOf(const std::filesystem::path& path, std::string_view name);

}  // namespace testing_support

// The zip container of a workbook package, built from memory. The only file that includes zip.h.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "error.hpp"

namespace workbook {

struct PackagePart {
  std::string_view name;
  std::string data;
};

// The bytes of a zip archive holding `parts` in order, deflated at `level` (1 fastest .. 9 smallest).
Result<std::string> WritePackage(std::span<const PackagePart> parts, int level);

}  // namespace workbook

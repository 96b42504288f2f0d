// The zip container of a workbook package, built from memory. The only file that includes zip.h.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "error.hpp"

namespace workbook {

struct EntryView {
  std::string_view name;
  std::string_view data;  // must stay alive until WritePackage returns
};

// The bytes of a zip archive holding `entries` in order, deflated at `level` (1 fastest .. 9 smallest).
Result<std::string> WritePackage(const std::vector<EntryView>& entries, int level);

}  // namespace workbook

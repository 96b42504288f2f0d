// The zip container of a workbook package: every entry read into memory, or an archive built from memory.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "error.hpp"

namespace workbook {

struct PackageEntry {
  std::string name;  // as stored in the archive, e.g. "xl/workbook.xml"
  std::string data;  // uncompressed bytes
};

struct EntryView {
  std::string_view name;
  std::string_view data;  // must stay alive until WritePackage returns
};

inline constexpr std::string_view kErrNotZip = "zip: not a valid zip file";

// Every file entry of the archive in `bytes`, in archive order (folder entries skipped).
// Errors: "zip: not a valid zip file", or "zip: <libzip's message>" for a damaged archive.
Result<std::vector<PackageEntry>> ReadPackage(std::string_view bytes);

// The bytes of a zip archive holding `entries` in order, deflated at `level` (1 fastest .. 9 smallest).
Result<std::string> WritePackage(const std::vector<EntryView>& entries, int level);

}  // namespace workbook

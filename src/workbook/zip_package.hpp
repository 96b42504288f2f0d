// The zip container of a workbook package: entries read into memory within a bound, or an archive
// built from memory. The only file that includes zip.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "error.hpp"
#include "os/buffer.hpp"

namespace workbook {

struct PackageEntry {
  std::string name;  // as stored in the archive, e.g. "xl/workbook.xml"
  os::Buffer data;   // uncompressed bytes
};

struct EntryView {
  std::string_view name;
  std::string_view data;  // must stay alive until WritePackage returns
};

inline constexpr std::string_view kErrNotZip = "zip: not a valid zip file";
// The start of the text for a zip archive whose records do not hold together.
inline constexpr std::string_view kErrDamaged = "zip: damaged archive: ";

// The most that an archive of `archive_bytes` bytes may unpack to: what deflate can give at its
// best ratio, and never more than a hard cap. Entries can share compressed data, so the sizes an
// archive declares prove nothing.
std::uint64_t UnpackLimit(std::uint64_t archive_bytes);

// Every entry of the archive in `bytes`, in archive order. Each is read until its data ends,
// whatever size the archive declares for it, and all of them together within `limit` bytes.
// Errors: "zip: not a valid zip file", "zip: NAME: unpacked data exceeds LIMIT bytes", "zip: NAME:
// N bytes of data where the archive declares M", "zip: damaged archive: <what is wrong>" for records
// that do not hold together, or "zip: NAME: <libzip's message>" for a damaged entry.
Result<std::vector<PackageEntry>> ReadPackage(std::string_view bytes, std::uint64_t limit);

// The bytes of a zip archive holding `entries` in order, deflated at `level` (1 fastest .. 9 smallest).
Result<std::string> WritePackage(const std::vector<EntryView>& entries, int level);

}  // namespace workbook

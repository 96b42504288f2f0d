// The zip container of a workbook package: entries read into memory within a bound, or an archive
// built from memory. The only file that includes zip.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "error.hpp"

namespace workbook {

// The unpacked bytes of one entry, in a block that grows with realloc: for large blocks the C
// library moves pages instead of copying them, so an entry read to its end costs about its size,
// never twice that (a 100,000-row sheet unpacks to some 46 MB).
class EntryData {
 public:
  EntryData() = default;
  EntryData(EntryData&& other) noexcept;
  EntryData& operator=(EntryData&& other) noexcept;
  EntryData(const EntryData&) = delete;
  EntryData& operator=(const EntryData&) = delete;
  ~EntryData();

  std::string_view view() const { return {data_ != nullptr ? data_ : "", size_}; }
  std::size_t size() const { return size_; }

  // Room for at least `capacity` bytes; false when no memory could be had (nothing changes then).
  bool Reserve(std::size_t capacity);
  // The free room after the data, and taking `n` bytes of it as data.
  char* room() { return data_ + size_; }
  std::size_t room_size() const { return capacity_ - size_; }
  void Commit(std::size_t n) { size_ += n; }

 private:
  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

struct PackageEntry {
  std::string name;  // as stored in the archive, e.g. "xl/workbook.xml"
  EntryData data;    // uncompressed bytes
};

struct EntryView {
  std::string_view name;
  std::string_view data;  // must stay alive until WritePackage returns
};

inline constexpr std::string_view kErrNotZip = "zip: not a valid zip file";

// The most that an archive of `archive_bytes` bytes may unpack to: what deflate can give at its
// best ratio, and never more than a hard cap. Entries can share compressed data, so the sizes an
// archive declares prove nothing.
std::uint64_t UnpackLimit(std::uint64_t archive_bytes);

// Every entry of the archive in `bytes`, in archive order. Each is read until its data ends,
// whatever size the archive declares for it, and all of them together within `limit` bytes.
// Errors: "zip: not a valid zip file", "zip: NAME: unpacked data exceeds LIMIT bytes", "zip: NAME:
// N bytes of data where the archive declares M", or "zip: NAME: <libzip's message>" for a damaged entry.
Result<std::vector<PackageEntry>> ReadPackage(std::string_view bytes, std::uint64_t limit);

// The bytes of a zip archive holding `entries` in order, deflated at `level` (1 fastest .. 9 smallest).
Result<std::string> WritePackage(const std::vector<EntryView>& entries, int level);

}  // namespace workbook

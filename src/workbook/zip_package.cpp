// The zip container of a workbook package: entries read into memory within a bound, or an archive
// built from memory.
#include "workbook/zip_package.hpp"

#include <algorithm>
#include <memory>
#include <utility>

#include <zip.h>
#include <zlib.h>

namespace workbook {
namespace {

// Deflate gives at most 1032 bytes for each byte of compressed data.
constexpr std::uint64_t kDeflateMaxRatio = 1032;
// Far above any inventory (a million rows unpack to well under 1 GiB).
constexpr std::uint64_t kMaxUnpackedBytes = std::uint64_t{2} << 30;
constexpr std::size_t kFirstChunk = std::size_t{16} * 1024;

// A zip_error_t that is finished on every way out.
class ZipError {
 public:
  ZipError() { zip_error_init(&error_); }
  ~ZipError() { zip_error_fini(&error_); }
  ZipError(const ZipError&) = delete;
  ZipError& operator=(const ZipError&) = delete;
  zip_error_t* get() { return &error_; }

 private:
  zip_error_t error_{};
};

// libzip's cause in our words where its own text misleads. Archives are read from and written to
// memory, so the system has no part in a failure there: libzip's "No such file" means that a
// record the archive refers to (a zip64 field for a size or offset of all ones) is not in it, and
// a failure with no code at all ("No error") is an allocation that failed where libzip 1.7 records
// none (zip_source_buffer_create).
Error ErrorOf(zip_error_t* error) {
  switch (zip_error_code_zip(error)) {
    case ZIP_ER_OK: return Error{"zip: " + std::string(kErrOutOfMemory)};
    case ZIP_ER_NOZIP: return Error{std::string(kErrNotZip)};
    case ZIP_ER_NOENT: return Error{std::string(kErrDamaged) + "a record it refers to is missing"};
    case ZIP_ER_INCONS: return Error{std::string(kErrDamaged) + zip_error_strerror(error)};
    case ZIP_ER_MEMORY: return Error{"zip: " + std::string(kErrOutOfMemory)};
    case ZIP_ER_ZLIB:
      // zlib's own "insufficient memory", which libzip passes on as a zlib error.
      if (zip_error_code_system(error) == Z_MEM_ERROR) return Error{"zip: " + std::string(kErrOutOfMemory)};
      return Error{std::string("zip: ") + zip_error_strerror(error)};
    default: return Error{std::string("zip: ") + zip_error_strerror(error)};
  }
}

struct SourceFree {
  void operator()(zip_source_t* source) const { zip_source_free(source); }
};
using SourcePtr = std::unique_ptr<zip_source_t, SourceFree>;

// Discards an archive that was not closed; zip_discard writes nothing.
struct ArchiveDiscard {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
using ArchivePtr = std::unique_ptr<zip_t, ArchiveDiscard>;

struct FileClose {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using FilePtr = std::unique_ptr<zip_file_t, FileClose>;

Error EntryError(std::string_view name, std::string_view cause) {
  return Error{"zip: " + std::string(name) + ": " + std::string(cause)};
}

// The entry's data until it ends, the buffer growing as data comes, never past `budget` bytes.
Result<os::Buffer> ReadEntry(zip_t* archive, zip_uint64_t index, std::string_view name, std::uint64_t budget,
                             std::uint64_t limit) {
  FilePtr file(zip_fopen_index(archive, index, 0));
  if (!file) return std::unexpected(EntryError(name, zip_error_strerror(zip_get_error(archive))));
  const auto read_error = [&] {
    return std::unexpected(EntryError(name, zip_error_strerror(zip_file_get_error(file.get()))));
  };
  os::Buffer data;
  while (true) {
    if (data.size() == budget) {
      char probe;
      const zip_int64_t n = zip_fread(file.get(), &probe, 1);
      if (n < 0) return read_error();
      if (n == 0) break;
      return std::unexpected(EntryError(name, "unpacked data exceeds " + std::to_string(limit) + " bytes"));
    }
    if (data.room_size() == 0) {
      if (auto grown = data.Reserve(data.size() + kFirstChunk); !grown) {
        return std::unexpected(EntryError(name, grown.error().text));
      }
    }
    const std::uint64_t chunk = std::min<std::uint64_t>(data.room_size(), budget - data.size());
    const zip_int64_t n = zip_fread(file.get(), data.room(), chunk);
    if (n < 0) return read_error();
    if (n == 0) break;
    data.Commit(static_cast<std::size_t>(n));
  }
  return data;
}

}  // namespace

std::uint64_t UnpackLimit(std::uint64_t archive_bytes) {
  return std::min(kMaxUnpackedBytes, archive_bytes * kDeflateMaxRatio);
}

Result<std::vector<PackageEntry>> ReadPackage(std::string_view bytes, std::uint64_t limit) {
  // An empty file opens as an empty archive in libzip; it is no workbook either way.
  if (bytes.empty()) return Fail(std::string(kErrNotZip));
  ZipError error;
  SourcePtr source(zip_source_buffer_create(bytes.data(), bytes.size(), 0, error.get()));
  if (!source) return std::unexpected(ErrorOf(error.get()));
  const ArchivePtr archive(zip_open_from_source(source.get(), ZIP_RDONLY, error.get()));
  if (!archive) return std::unexpected(ErrorOf(error.get()));
  static_cast<void>(source.release());  // the archive owns it now

  std::vector<PackageEntry> entries;
  std::uint64_t budget = limit;
  const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* name = zip_get_name(archive.get(), static_cast<zip_uint64_t>(i), 0);
    if (name == nullptr) return std::unexpected(ErrorOf(zip_get_error(archive.get())));
    auto data = ReadEntry(archive.get(), static_cast<zip_uint64_t>(i), name, budget, limit);
    if (!data) return std::unexpected(data.error());
    // Only now is the declared size worth a look: as a check, never as an allocation.
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive.get(), static_cast<zip_uint64_t>(i), 0, &stat) != 0) {
      return std::unexpected(ErrorOf(zip_get_error(archive.get())));
    }
    if ((stat.valid & ZIP_STAT_SIZE) != 0 && stat.size != data->size()) {
      return std::unexpected(EntryError(
          name,
          std::to_string(data->size()) + " bytes of data where the archive declares " + std::to_string(stat.size)));
    }
    budget -= data->size();
    entries.push_back({name, std::move(*data)});
  }
  return entries;
}

Result<std::string> WritePackage(const std::vector<EntryView>& entries, int level) {
  ZipError error;
  // The archive is built in a memory buffer: libzip would otherwise write a temporary file of its own.
  SourcePtr target(zip_source_buffer_create(nullptr, 0, 0, error.get()));
  if (!target) return std::unexpected(ErrorOf(error.get()));
  zip_source_keep(target.get());  // zip_close must leave the written buffer to us
  ArchivePtr archive(zip_open_from_source(target.get(), ZIP_TRUNCATE, error.get()));
  if (!archive) {
    zip_source_free(target.get());  // undo the keep
    return std::unexpected(ErrorOf(error.get()));
  }
  const auto archive_error = [&] { return std::unexpected(ErrorOf(zip_get_error(archive.get()))); };

  for (const EntryView& entry : entries) {
    SourcePtr data(zip_source_buffer(archive.get(), entry.data.data(), entry.data.size(), 0));
    if (!data) return archive_error();
    const std::string name(entry.name);
    const zip_int64_t index = zip_file_add(archive.get(), name.c_str(), data.get(), ZIP_FL_ENC_UTF_8);
    if (index < 0) return archive_error();
    static_cast<void>(data.release());  // the archive owns it now
    if (zip_set_file_compression(archive.get(), static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE,
                                 static_cast<zip_uint32_t>(level)) != 0) {
      return archive_error();
    }
  }
  if (zip_close(archive.get()) != 0) return archive_error();
  static_cast<void>(archive.release());  // zip_close freed it

  const auto source_error = [&] { return std::unexpected(ErrorOf(zip_source_error(target.get()))); };
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_source_stat(target.get(), &stat) != 0 || zip_source_open(target.get()) != 0) return source_error();
  std::string bytes(static_cast<std::size_t>(stat.size), '\0');
  const zip_int64_t n = zip_source_read(target.get(), bytes.data(), bytes.size());
  zip_source_close(target.get());
  if (n < 0 || static_cast<std::size_t>(n) != bytes.size()) return source_error();
  return bytes;
}

}  // namespace workbook

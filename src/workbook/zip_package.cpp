// The zip container of a workbook package, built from memory.
#include "workbook/zip_package.hpp"

#include <memory>
#include <tuple>
#include <utility>

#include <zip.h>
#include <zlib.h>

namespace workbook {
namespace {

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

// libzip's cause in our words where its own text misleads. Archives are written to memory, so the
// system has no part in a failure there: a failure with no code at all ("No error") is an
// allocation that failed where libzip 1.7 records none (zip_source_buffer_create).
Error ErrorOf(zip_error_t* error) {
  switch (zip_error_code_zip(error)) {
    case ZIP_ER_OK:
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

}  // namespace

Result<std::string> WritePackage(std::span<const PackagePart> parts, int level) {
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

  for (const PackagePart& part : parts) {
    SourcePtr data(zip_source_buffer(archive.get(), part.data.data(), part.data.size(), 0));
    if (!data) return archive_error();
    const std::string name(part.name);
    const zip_int64_t index = zip_file_add(archive.get(), name.c_str(), data.get(), ZIP_FL_ENC_UTF_8);
    if (index < 0) return archive_error();
    std::ignore = data.release();  // the archive owns it now
    if (zip_set_file_compression(archive.get(), static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE,
                                 static_cast<zip_uint32_t>(level)) != 0) {
      return archive_error();
    }
  }
  if (zip_close(archive.get()) != 0) return archive_error();
  std::ignore = archive.release();  // zip_close freed it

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

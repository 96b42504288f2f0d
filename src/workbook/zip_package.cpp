// The zip container of a workbook package: every entry read into memory, or an archive built from memory.
#include "workbook/zip_package.hpp"

#include <memory>

#include <zip.h>

namespace workbook {
namespace {

Error ZipError(zip_error_t* error) {
  if (zip_error_code_zip(error) == ZIP_ER_NOZIP) return Error{std::string(kErrNotZip)};
  return Error{std::string("zip: ") + zip_error_strerror(error)};
}

Error ArchiveError(zip_t* archive) { return ZipError(zip_get_error(archive)); }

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

Result<std::vector<PackageEntry>> ReadPackage(std::string_view bytes) {
  // An empty file opens as an empty archive in libzip; it is no workbook either way.
  if (bytes.empty()) return Fail(std::string(kErrNotZip));
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* raw_source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  if (raw_source == nullptr) {
    Error e = ZipError(&error);
    zip_error_fini(&error);
    return std::unexpected(e);
  }
  SourcePtr source(raw_source);
  ArchivePtr archive(zip_open_from_source(raw_source, ZIP_RDONLY, &error));
  if (!archive) {
    Error e = ZipError(&error);
    zip_error_fini(&error);
    return std::unexpected(e);
  }
  zip_error_fini(&error);
  source.release();  // the archive owns it now

  std::vector<PackageEntry> entries;
  const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
  entries.reserve(static_cast<std::size_t>(count));
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive.get(), i, 0, &stat) != 0) return std::unexpected(ArchiveError(archive.get()));
    const std::string name = stat.name != nullptr ? stat.name : "";
    if (name.empty() || name.back() == '/') continue;
    std::unique_ptr<zip_file_t, decltype(&zip_fclose)> file(zip_fopen_index(archive.get(), i, 0), &zip_fclose);
    if (!file) return std::unexpected(ArchiveError(archive.get()));
    PackageEntry entry{name, std::string()};
    entry.data.resize(static_cast<std::size_t>(stat.size));
    std::size_t done = 0;
    while (done < entry.data.size()) {
      const zip_int64_t n = zip_fread(file.get(), entry.data.data() + done, entry.data.size() - done);
      if (n < 0) return Fail(std::string("zip: ") + zip_error_strerror(zip_file_get_error(file.get())));
      if (n == 0) break;
      done += static_cast<std::size_t>(n);
    }
    if (done != entry.data.size()) return Fail("zip: " + name + ": unexpected end of data");
    entries.push_back(std::move(entry));
  }
  return entries;
}

Result<std::string> WritePackage(const std::vector<EntryView>& entries, int level) {
  zip_error_t error;
  zip_error_init(&error);
  // The archive is built in a memory buffer: libzip would otherwise write a temporary file of its own.
  SourcePtr target(zip_source_buffer_create(nullptr, 0, 0, &error));
  if (!target) {
    Error e = ZipError(&error);
    zip_error_fini(&error);
    return std::unexpected(e);
  }
  zip_source_keep(target.get());  // zip_close must leave the written buffer to us
  ArchivePtr archive(zip_open_from_source(target.get(), ZIP_TRUNCATE, &error));
  if (!archive) {
    zip_source_free(target.get());  // undo the keep
    Error e = ZipError(&error);
    zip_error_fini(&error);
    return std::unexpected(e);
  }
  zip_error_fini(&error);

  for (const EntryView& entry : entries) {
    zip_source_t* data = zip_source_buffer(archive.get(), entry.data.data(), entry.data.size(), 0);
    if (data == nullptr) return std::unexpected(ArchiveError(archive.get()));
    const std::string name(entry.name);
    const zip_int64_t index = zip_file_add(archive.get(), name.c_str(), data, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      zip_source_free(data);
      return std::unexpected(ArchiveError(archive.get()));
    }
    if (zip_set_file_compression(archive.get(), static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE,
                                 static_cast<zip_uint32_t>(level)) != 0) {
      return std::unexpected(ArchiveError(archive.get()));
    }
  }
  if (zip_close(archive.get()) != 0) return std::unexpected(ArchiveError(archive.get()));
  archive.release();

  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_source_stat(target.get(), &stat) != 0 || zip_source_open(target.get()) != 0) {
    return Fail(std::string("zip: ") + zip_error_strerror(zip_source_error(target.get())));
  }
  std::string bytes(static_cast<std::size_t>(stat.size), '\0');
  const zip_int64_t n = zip_source_read(target.get(), bytes.data(), bytes.size());
  zip_source_close(target.get());
  if (n < 0 || static_cast<std::size_t>(n) != bytes.size()) {
    return Fail(std::string("zip: ") + zip_error_strerror(zip_source_error(target.get())));
  }
  return bytes;
}

}  // namespace workbook

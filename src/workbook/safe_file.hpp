// A file replaced whole or not at all: written to a temporary file beside it, then renamed over it.
#pragma once

#include <string>
#include <string_view>

#include "error.hpp"

namespace workbook {

// Owns the temporary file until Commit(); the destructor removes it when Commit() did not succeed,
// so a failed save leaves the previous file whole and nothing beside it.
class SafeFile {
 public:
  // Opens a temporary file in the folder of `path` (of the link's target when `path` is a
  // symbolic link). Errors: "open PATH: <system message>" with PATH as given.
  static Result<SafeFile> Create(const std::string& path);

  SafeFile(SafeFile&& other) noexcept;
  SafeFile& operator=(SafeFile&&) = delete;
  SafeFile(const SafeFile&) = delete;
  SafeFile& operator=(const SafeFile&) = delete;
  ~SafeFile();

  // Errors: "write PATH: <system message>".
  Result<void> Write(std::string_view data);
  // Syncs the data and renames the temporary file over the target; an existing file's permission
  // bits (and owner, where allowed) carry over. Errors: "sync PATH: ...", "rename PATH: ...".
  Result<void> Commit();

  const std::string& temp_path() const { return temp_; }

 private:
  SafeFile(std::string path, std::string target, std::string temp, int fd);
  Error SystemError(std::string_view operation, int error_number) const;

  std::string path_;    // as given, for messages
  std::string target_;  // the file that is replaced: `path_` with symbolic links followed
  std::string temp_;
  int fd_ = -1;
  bool committed_ = false;
};

}  // namespace workbook

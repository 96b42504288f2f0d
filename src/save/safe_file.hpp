// A file replaced whole or not at all: written to a temporary file beside it, then renamed over it.
#pragma once

#include <string>
#include <string_view>

#include "error.hpp"
#include "os/unique_fd.hpp"
#include "save/resolve_links.hpp"
#include "save/temp_file_registry.hpp"

namespace save {

// Owns the temporary file until Commit(). A failed Write() or Commit() removes it at once, and the
// destructor when Commit() did not succeed, so a failed save leaves the previous file whole and
// nothing beside it; a removal that fails too is named in the failure's text. An interrupting signal
// (SIGINT, SIGTERM, SIGHUP, SIGQUIT) removes it too before the process ends: it is in the registry
// of temporary files, whose file the program's interrupt handler removes (RemoveRegisteredTempFile).
class SafeFile {
 public:
  // Opens a temporary file in the folder of `path` (of the link's target when `path` is a
  // symbolic link), under the shared-folder rules of ResolveLinks. The file gets the mode a new
  // file gets (0666 under the umask), unless the file it replaces is ours to keep: a regular file
  // with one link, owned by the caller or, for root outside a shared folder, by anyone; then its
  // permission bits (never setuid, setgid or sticky) and, for root, its owner carry over. Errors:
  // "open PATH: <cause>" with PATH as given and the cause as ResolveLinks gives it, or the
  // system's text. Each failure of Create(), Write() and Commit() that comes after the temporary
  // file exists and cannot remove it ends in "; remove FILE: <system message>", FILE being the
  // temporary file's full path (its name alone when the kernel does not give its folder's).
  static Result<SafeFile> Create(const std::string& path);

  SafeFile(SafeFile&& other) noexcept = default;
  SafeFile& operator=(SafeFile&&) = delete;
  SafeFile(const SafeFile&) = delete;
  SafeFile& operator=(const SafeFile&) = delete;
  ~SafeFile();

  // Errors: "write PATH: <system message>" ("File too large" under a file-size limit).
  Result<void> Write(std::string_view data);
  // Syncs the data and renames the temporary file over the target in the folder that was
  // checked. An entry that took the target's place since Create() is checked again first.
  // Errors: "sync PATH: ...", "close PATH: ...", "rename PATH: <cause>".
  Result<void> Commit();

 private:
  SafeFile(std::string path, SaveTarget target, TempFile temp);
  Result<void> RenameOverTarget();
  // Removes the temporary file now and gives `error`, with the removal's failure after it.
  std::unexpected<Error> Failed(Error error);

  std::string path_;  // as given, for messages
  SaveTarget target_;
  // In target_.folder, open for writing until Commit() closes it; registered while it is there to
  // remove, so a moved-from SafeFile removes nothing.
  TempFile temp_;
};

}  // namespace save

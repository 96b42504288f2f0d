// Where a save lands: the path walked one name at a time on descriptors, every symbolic link
// followed by hand under the rules a careful kernel applies in shared folders.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <sys/stat.h>

#include "error.hpp"
#include "os/unique_fd.hpp"

namespace workbook {

// Causes of our own for an entry that a save does not replace; the system has no text for them.
inline constexpr std::string_view kErrIsFifo = "Is a named pipe";
inline constexpr std::string_view kErrIsCharacterDevice = "Is a character device";
inline constexpr std::string_view kErrIsBlockDevice = "Is a block device";
inline constexpr std::string_view kErrIsSocket = "Is a socket";
inline constexpr std::string_view kErrIsSymbolicLink = "Is a symbolic link";
inline constexpr std::string_view kErrNotRegular = "Is not a regular file";

// The kErrIs* text for an entry of kind `mode` that is not a regular file or a folder.
std::string_view NotRegularCause(mode_t mode);

// The file a save replaces or creates, with every link on the way already followed.
struct SaveTarget {
  os::UniqueFd folder;                  // the file's folder, opened O_PATH; saves rename inside it
  struct stat folder_stat {};           // its owner and mode, as checked
  std::string name;                     // the file's name in `folder`
  std::optional<struct stat> existing;  // the regular file there now; none when there is none
};

// Sticky and writable by everyone, like /tmp: anyone may plant names there.
bool IsSharedFolder(const struct stat& folder);

// Resolves `path` as open(2) with O_CREAT would, with fs.protected_symlinks and
// fs.protected_regular in force whatever the machine's settings: in a sticky, world-writable
// folder a link is followed only when the caller (effective user) or the folder's owner owns it,
// and an existing regular file is replaced only when one of them owns it. A dangling link leads to
// the file it names. Errors are the cause alone, for the caller to put behind "open PATH: ": the
// system's text ("No such file or directory", "Permission denied" for a refused link or file,
// "Too many levels of symbolic links" after 40 links, "Is a directory") or one of the kErrIs* texts.
Result<SaveTarget> ResolveLinks(const std::string& path);

enum class EntryCheck {
  kReplaceable,
  kGone,  // renamed or removed since it was found: there is nothing left to replace
};

// Whether `entry`, found as `name` in `folder`, may be replaced by a save: a regular file, owned as
// the shared-folder rule above asks, that the caller could write. Errors as ResolveLinks.
Result<EntryCheck> CheckReplaceable(int folder, const struct stat& folder_stat, const std::string& name,
                                    const struct stat& entry);

}  // namespace workbook

// A file replaced whole or not at all: written to a temporary file beside it, then renamed over it.
#include "save/safe_file.hpp"

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <tuple>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace save {
namespace {

bool SameEntry(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// A file whose mode and owner the new file may take over. A second link means the inode is
// shared with a name we did not check (someone else's file hard-linked into place), and a file of
// another user's in a shared folder is that user's to set, not ours to copy.
bool OursToKeep(const struct stat& existing, const struct stat& folder) {
  if (!S_ISREG(existing.st_mode) || existing.st_nlink != 1) return false;
  const uid_t caller = geteuid();
  return existing.st_uid == caller || (caller == 0 && !IsSharedFolder(folder));
}

// Renames stop retrying after this many entries appeared at the target in the meantime.
constexpr int kRenameAttempts = 8;

}  // namespace

SafeFile::SafeFile(std::string path, SaveTarget target, TempFile temp)
    : path_(std::move(path)), target_(std::move(target)), temp_(std::move(temp)) {}

SafeFile::~SafeFile() {
  temp_.descriptor.Reset();
  if (temp_.registration.held()) unlinkat(target_.folder.get(), temp_.name.c_str(), 0);
  // Unregistered only once the name is gone, so an interrupt in between still finds it.
  temp_.registration.Release();
}

std::unexpected<Error> SafeFile::Failed(Error error) {
  temp_.descriptor.Reset();
  if (unlinkat(target_.folder.get(), temp_.name.c_str(), 0) == 0 || errno == ENOENT) {
    temp_.registration.Release();
    return std::unexpected(std::move(error));
  }
  const int error_number = errno;
  // Where the file is left, for whoever removes it: the checked folder as the kernel names it.
  std::error_code unnamed;
  const std::filesystem::path folder =
      std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(target_.folder.get()), unnamed);
  const std::string file = unnamed ? temp_.name : (folder / temp_.name).string();
  error.text.append("; ").append(FileError("remove", file, error_number).text);
  return std::unexpected(std::move(error));
}

Result<SafeFile> SafeFile::Create(const std::string& path) {
  auto target = ResolveLinks(path);
  if (!target) return std::unexpected(Wrap("open " + path, target.error()));

  // Everything that allocates comes before the temporary file exists: from its creation until the
  // SafeFile owns it, a failed allocation would throw past it and leave it behind.
  std::string own_path = path;
  const std::string prefix = "." + target->name + ".tmp-";
  auto temp = RegisteredTempFile::Create(target->folder.get(), prefix, path);
  if (!temp) return std::unexpected(temp.error());
  const int fd = temp->descriptor.get();
  // The file whose mode and owner carry over, if it is ours to keep.
  std::optional<struct stat> existing = target->existing;
  if (existing && !OursToKeep(*existing, target->folder_stat)) existing.reset();
  SafeFile file(std::move(own_path), std::move(*target), std::move(*temp));
  if (existing) {
    // Best effort: a file system that keeps one owner for all its files leaves the new one ours.
    if (geteuid() == 0) std::ignore = fchown(fd, existing->st_uid, existing->st_gid);
    // After the chown, which clears setuid and setgid bits; those are never carried over.
    if (fchmod(fd, existing->st_mode & 0777) != 0) return file.Failed(FileError("open", path, errno));
  }
  return file;
}

Result<void> SafeFile::Write(std::string_view data) {
  if (auto written = os::WriteAll(temp_.descriptor.get(), data); !written) {
    return Failed(Wrap("write " + path_, written.error()));
  }
  return {};
}

// Between Create() and here someone with write access to the folder may have put another entry
// at the target's name; it gets the same checks before it is replaced. An entry that appears after
// the check is still caught where the target was absent (RENAME_NOREPLACE), and checked in turn:
// another run saving at the same path does that between our look and our rename.
Result<void> SafeFile::RenameOverTarget() {
  const int folder = target_.folder.get();
  for (int attempt = 0;; ++attempt) {
    struct stat now = {};
    if (fstatat(folder, target_.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) return std::unexpected(FileError("rename", path_, errno));
      if (renameat2(folder, temp_.name.c_str(), folder, target_.name.c_str(), RENAME_NOREPLACE) == 0) return {};
      if (errno == EEXIST && attempt + 1 < kRenameAttempts) continue;
      // File systems without RENAME_NOREPLACE answer EINVAL; the plain rename is then the best there is.
      if (errno != EINVAL) return std::unexpected(FileError("rename", path_, errno));
    } else if (!target_.existing || !SameEntry(now, *target_.existing)) {
      const Result<EntryCheck> check = CheckReplaceable(folder, target_.folder_stat, target_.name, now);
      if (!check) return std::unexpected(Wrap("rename " + path_, check.error()));
      // Gone again between the look and the check: look once more.
      if (*check == EntryCheck::kGone) {
        if (attempt + 1 < kRenameAttempts) continue;
        return std::unexpected(FileError("rename", path_, ENOENT));
      }
    }
    if (renameat(folder, temp_.name.c_str(), folder, target_.name.c_str()) != 0) {
      return std::unexpected(FileError("rename", path_, errno));
    }
    return {};
  }
}

Result<void> SafeFile::Commit() {
  if (fsync(temp_.descriptor.get()) != 0) return Failed(FileError("sync", path_, errno));
  if (auto closed = temp_.descriptor.Close(); !closed) return Failed(Wrap("close " + path_, closed.error()));
  if (auto renamed = RenameOverTarget(); !renamed) return Failed(renamed.error());
  temp_.registration.Release();  // renamed away: nothing is left to remove
  // The rename itself is durable only once the folder is synced; the data is already safe.
  if (const os::UniqueFd folder(openat(target_.folder.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      folder.valid()) {
    std::ignore = fsync(folder.get());  // the save has succeeded either way
  }
  return {};
}

}  // namespace save

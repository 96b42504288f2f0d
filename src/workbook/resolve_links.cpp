// Where a save lands: the path walked one name at a time on descriptors, every symbolic link
// followed by hand under the rules a careful kernel applies in shared folders.
#include "workbook/resolve_links.hpp"

#include <algorithm>
#include <cerrno>
#include <deque>

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace workbook {
namespace {

// As Linux: the 41st link followed in one walk fails with ELOOP.
constexpr int kMaxLinks = 40;

Error SystemCause(int error_number) { return Error{SystemMessage(error_number)}; }

// In a shared folder only the caller's own entries and the folder owner's are trusted.
bool Trusted(const struct stat& folder, const struct stat& entry) {
  return !IsSharedFolder(folder) || entry.st_uid == geteuid() || entry.st_uid == folder.st_uid;
}

}  // namespace

std::string_view NotRegularCause(mode_t mode) {
  if (S_ISFIFO(mode)) return kErrIsFifo;
  if (S_ISCHR(mode)) return kErrIsCharacterDevice;
  if (S_ISBLK(mode)) return kErrIsBlockDevice;
  if (S_ISSOCK(mode)) return kErrIsSocket;
  if (S_ISLNK(mode)) return kErrIsSymbolicLink;
  return kErrNotRegular;
}

namespace {

// The names of `path` in order; a final "/" gives a final empty name.
std::deque<std::string> Names(std::string_view path) {
  std::deque<std::string> names;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t slash = std::min(path.find('/', start), path.size());
    names.emplace_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  // "/a" gives "", "a": the leading empty name stands for the root, where the walk starts.
  if (!path.empty() && path.front() == '/') names.pop_front();
  return names;
}

Result<std::string> ReadLink(int link, const struct stat& st) {
  // The size lstat gives can be 0 (procfs) or stale; read until the buffer is not filled.
  std::size_t size = st.st_size > 0 ? static_cast<std::size_t>(st.st_size) + 1 : 256;
  for (;;) {
    std::string text(size, '\0');
    const ssize_t n = readlinkat(link, "", text.data(), text.size());
    if (n < 0) return std::unexpected(SystemCause(errno));
    if (static_cast<std::size_t>(n) < text.size()) {
      text.resize(static_cast<std::size_t>(n));
      return text;
    }
    size *= 2;
  }
}

// The kernel's own links (/proc/self/cwd, /proc/PID/fd/N) lead to an object, not to the path their
// text shows: a deleted folder reads as "PATH (deleted)", which may well name another folder.
bool OnProcFileSystem(int entry) {
  struct statfs fs = {};
  return fstatfs(entry, &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC;
}

// Restarts the walk at the root folder (an absolute link) or at the working folder.
Result<void> StartAt(bool root, SaveTarget& at) {
  at.folder = os::UniqueFd(open(root ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!at.folder.valid() || fstat(at.folder.get(), &at.folder_stat) != 0) return std::unexpected(SystemCause(errno));
  return {};
}

}  // namespace

bool IsSharedFolder(const struct stat& folder) { return (folder.st_mode & (S_ISVTX | S_IWOTH)) == (S_ISVTX | S_IWOTH); }

Result<EntryCheck> CheckReplaceable(int folder, const struct stat& folder_stat, const std::string& name,
                                    const struct stat& entry) {
  if (S_ISDIR(entry.st_mode)) return std::unexpected(SystemCause(EISDIR));
  if (!S_ISREG(entry.st_mode)) return std::unexpected(Error{std::string(NotRegularCause(entry.st_mode))});
  if (!Trusted(folder_stat, entry)) return std::unexpected(SystemCause(EACCES));
  // Replacing by rename needs only the folder to be writable; a plain create would need the file too.
  if (faccessat(folder, name.c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0) {
    // The name was looked up again: whoever may rename entries in the folder took it away since.
    if (errno == ENOENT) return EntryCheck::kGone;
    return std::unexpected(SystemCause(errno));
  }
  return EntryCheck::kReplaceable;
}

Result<SaveTarget> ResolveLinks(const std::string& path) {
  if (path.empty()) return std::unexpected(SystemCause(ENOENT));
  SaveTarget at;
  if (auto started = StartAt(path.front() == '/', at); !started) return std::unexpected(started.error());
  std::deque<std::string> names = Names(path);
  int links = 0;
  while (!names.empty()) {
    std::string name = std::move(names.front());
    names.pop_front();
    const bool last = names.empty();
    if (name.empty() || name == ".") {
      // A path that ends in "/" or "." names a folder, never a file to write.
      if (last) return std::unexpected(SystemCause(EISDIR));
      continue;
    }
    // O_PATH | O_NOFOLLOW opens the entry itself, a link included, without touching what it is:
    // a FIFO or a device is never opened for reading or writing here.
    os::UniqueFd entry(openat(at.folder.get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!entry.valid()) {
      if (errno == ENOENT && last) {
        at.name = std::move(name);
        return at;
      }
      return std::unexpected(SystemCause(errno));
    }
    struct stat st = {};
    if (fstat(entry.get(), &st) != 0) return std::unexpected(SystemCause(errno));

    if (S_ISLNK(st.st_mode)) {
      if (++links > kMaxLinks) return std::unexpected(SystemCause(ELOOP));
      if (!Trusted(at.folder_stat, st)) return std::unexpected(SystemCause(EACCES));
      if (OnProcFileSystem(entry.get())) {
        // Followed by the kernel, to a folder only: a file behind such a link has no folder in
        // which a save could replace it.
        if (last) return std::unexpected(Error{std::string(kErrIsSymbolicLink)});
        os::UniqueFd followed(openat(at.folder.get(), name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!followed.valid() || fstat(followed.get(), &at.folder_stat) != 0) {
          return std::unexpected(SystemCause(errno));
        }
        at.folder = std::move(followed);
        continue;
      }
      auto text = ReadLink(entry.get(), st);
      if (!text) return std::unexpected(text.error());
      if (text->empty()) return std::unexpected(SystemCause(ENOENT));
      std::deque<std::string> inner = Names(*text);
      names.insert(names.begin(), inner.begin(), inner.end());
      if (text->front() == '/') {
        if (auto started = StartAt(true, at); !started) return std::unexpected(started.error());
      }
      continue;
    }
    if (last) {
      const Result<EntryCheck> check = CheckReplaceable(at.folder.get(), at.folder_stat, name, st);
      if (!check) return std::unexpected(check.error());
      at.name = std::move(name);
      if (*check == EntryCheck::kReplaceable) at.existing = st;
      return at;
    }
    if (!S_ISDIR(st.st_mode)) return std::unexpected(SystemCause(ENOTDIR));
    // An O_PATH descriptor of a folder serves as the base of the next lookup; the kernel still
    // checks search permission there.
    at.folder = std::move(entry);
    at.folder_stat = st;
  }
  return std::unexpected(SystemCause(EISDIR));  // the path was "/" alone
}

}  // namespace workbook

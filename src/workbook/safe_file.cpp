// A file replaced whole or not at all: written to a temporary file beside it, then renamed over it.
#include "workbook/safe_file.hpp"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <random>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace workbook {
namespace {

std::string DirName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Follows symbolic links so the rename replaces the file the link points at and the link stays.
std::string ResolveLinks(std::string path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::string link(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
    const ssize_t n = readlink(path.c_str(), link.data(), link.size());
    if (n <= 0) return path;
    link.resize(static_cast<std::size_t>(n));
    path = link.front() == '/' ? link : DirName(path) + "/" + link;
  }
  return path;
}

std::string RandomSuffix() {
  static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  thread_local std::mt19937_64 generator(std::random_device{}() ^
                                         static_cast<std::uint64_t>(
                                             std::chrono::steady_clock::now().time_since_epoch().count()));
  std::string suffix(6, 'x');
  for (char& c : suffix) c = kChars[generator() % (sizeof(kChars) - 1)];
  return suffix;
}

}  // namespace

SafeFile::SafeFile(std::string path, std::string target, std::string temp, int fd)
    : path_(std::move(path)), target_(std::move(target)), temp_(std::move(temp)), fd_(fd) {}

SafeFile::SafeFile(SafeFile&& other) noexcept
    : path_(std::move(other.path_)),
      target_(std::move(other.target_)),
      temp_(std::move(other.temp_)),
      fd_(other.fd_),
      committed_(other.committed_) {
  other.fd_ = -1;
  other.temp_.clear();
}

SafeFile::~SafeFile() {
  if (fd_ >= 0) close(fd_);
  if (!committed_ && !temp_.empty()) unlink(temp_.c_str());
}

Error SafeFile::SystemError(std::string_view operation, int error_number) const {
  std::string text(operation);
  text.append(" ").append(path_).append(": ").append(std::strerror(error_number));
  return Error{std::move(text)};
}

Result<SafeFile> SafeFile::Create(const std::string& path) {
  auto fail = [&](int error_number) {
    return std::unexpected(Error{"open " + path + ": " + std::strerror(error_number)});
  };
  const std::string target = ResolveLinks(path);
  struct stat existing;
  const bool exists = stat(target.c_str(), &existing) == 0;
  if (exists && S_ISDIR(existing.st_mode)) return fail(EISDIR);
  // Replacing by rename needs only the folder to be writable; a plain create would need the file too.
  if (exists && access(target.c_str(), W_OK) != 0) return fail(errno);

  const std::string prefix = DirName(target) + "/." + BaseName(target) + ".tmp-";
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string temp = prefix + RandomSuffix();
    // 0666 lets the umask (and a default ACL) decide a new file's permissions as for a plain create.
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return fail(errno);
    }
    SafeFile file(path, target, std::move(temp), fd);
    if (exists) {
      if (fchmod(fd, existing.st_mode & 07777) != 0) return fail(errno);
      if (geteuid() == 0) (void)!fchown(fd, existing.st_uid, existing.st_gid);
    }
    return file;
  }
  return fail(EEXIST);
}

Result<void> SafeFile::Write(std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = write(fd_, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(SystemError("write", errno));
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

Result<void> SafeFile::Commit() {
  if (fsync(fd_) != 0) return std::unexpected(SystemError("sync", errno));
  const int fd = fd_;
  fd_ = -1;
  if (close(fd) != 0) return std::unexpected(SystemError("close", errno));
  if (rename(temp_.c_str(), target_.c_str()) != 0) return std::unexpected(SystemError("rename", errno));
  committed_ = true;
  // The rename itself is durable only once the folder is synced; the data is already safe.
  const int dir = open(DirName(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    (void)fsync(dir);
    close(dir);
  }
  return {};
}

}  // namespace workbook

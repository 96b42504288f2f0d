// A file descriptor with one owner, closed when the owner goes, and a write that finishes.
#pragma once

#include <cerrno>
#include <cstddef>
#include <string_view>

#include <unistd.h>

#include "error.hpp"

namespace os {

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
      Reset();
      fd_ = other.fd_;
      other.fd_ = -1;
    }
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { Reset(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Closes without looking at the result.
  void Reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  // Closes, and fails with the system's message when the close does (some network file systems
  // report a failed write only there). The descriptor is released either way.
  Result<void> Close() {
    const int fd = fd_;
    fd_ = -1;
    if (fd >= 0 && ::close(fd) != 0) return Fail(SystemMessage(errno));
    return {};
  }

 private:
  int fd_ = -1;
};

// Writes all of `data`, going on after short writes and interruptions, and gives 0 or the errno
// of the write that failed. Allocates nothing: async-signal-safe, and usable where memory has run
// out (a signal handler, a line on the terminal whose failure has nowhere to go).
inline int WriteAllSignalSafe(int fd, std::string_view data) noexcept {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

// The same, failing with the system's message for the write that failed ("File too large" under a
// file-size limit).
inline Result<void> WriteAll(int fd, std::string_view data) {
  if (const int error = WriteAllSignalSafe(fd, data); error != 0) return Fail(SystemMessage(error));
  return {};
}

}  // namespace os

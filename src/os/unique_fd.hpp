// A file descriptor with one owner, closed when the owner goes, and a write that finishes.
#pragma once

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string_view>

#include <poll.h>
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
// of the write that failed. A descriptor that takes nothing (EAGAIN: a full non-blocking pipe or
// terminal; a write that gives 0) fails at once, unless `wait_when_full` is given: then poll waits
// for it to take more, for at most that long without progress, since a reader that takes nothing
// for that long may never read again and the write must not hold the process forever; then EAGAIN.
// Allocates nothing: async-signal-safe, and usable where memory has run out (a signal handler, a
// line on the terminal whose failure has nowhere to go).
inline int WriteAllSignalSafe(int fd, std::string_view data, std::chrono::milliseconds wait_when_full = {}) noexcept {
  const auto now_ms = [] {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
  };
  std::int64_t stalled_since = -1;  // when the descriptor last took nothing; -1 while it takes
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n > 0) {
      data.remove_prefix(static_cast<std::size_t>(n));
      stalled_since = -1;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return errno;
    if (stalled_since < 0) stalled_since = now_ms();
    for (;;) {
      const std::int64_t left = wait_when_full.count() - (now_ms() - stalled_since);
      if (left <= 0) return EAGAIN;
      pollfd writable{fd, POLLOUT, 0};
      const int ready = ::poll(&writable, 1, static_cast<int>(left));
      if (ready > 0) break;  // writable, or an error that the next write reports
      if (ready == 0) return EAGAIN;
      if (errno != EINTR) return errno;
    }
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

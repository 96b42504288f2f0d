// Temporary files that an interrupting signal removes: on SIGINT, SIGTERM, SIGHUP or SIGQUIT every
// registered file is deleted, then the process ends by that same signal as if it had not been
// caught (the shell sees 128+n).
#pragma once

#include <array>
#include <csignal>
#include <expected>
#include <string_view>

namespace workbook {

// The signals whose handler removes the registered files.
inline constexpr std::array<int, 4> kInterruptSignals{SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Installs the handlers for those of kInterruptSignals whose action is the default (an ignored
// SIGHUP, as under nohup, stays ignored) and ignores SIGXFSZ, so that a file-size limit makes a
// write fail with EFBIG instead of killing the process. Only the first call does anything;
// RegisteredTempFile::Create calls it, and a caller that chains a handler of its own before these
// calls it first. A handler with no file registered ends the process as the default action would.
void InstallInterruptHandlers();

// One temporary file known to the signal handler, from the moment it exists until Release().
class RegisteredTempFile {
 public:
  // Creates `name` in the folder `folder` (O_RDWR | O_CREAT | O_EXCL, mode 0666 under the umask) and
  // registers it so that there is no moment in which it exists unregistered. `folder` must stay
  // open until Release(). Calls InstallInterruptHandlers first.
  // Errors (an errno value): those of openat(2); EINTR once the process is ending on a signal;
  // ENAMETOOLONG or EBUSY when the name or the file does not fit in the fixed registry.
  static std::expected<RegisteredTempFile, int> Create(int folder, std::string_view name, int* fd);

  RegisteredTempFile() = default;
  RegisteredTempFile(RegisteredTempFile&& other) noexcept : slot_(other.slot_) { other.slot_ = -1; }
  RegisteredTempFile& operator=(RegisteredTempFile&& other) noexcept;
  RegisteredTempFile(const RegisteredTempFile&) = delete;
  RegisteredTempFile& operator=(const RegisteredTempFile&) = delete;
  ~RegisteredTempFile() { Release(); }

  // Unregisters the name; call once the file is renamed away or deleted. Deletes nothing.
  void Release();

 private:
  explicit RegisteredTempFile(int slot) : slot_(slot) {}
  int slot_ = -1;
};

}  // namespace workbook

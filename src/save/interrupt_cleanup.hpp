// Temporary files that an interrupting signal removes: on SIGINT, SIGTERM, SIGHUP or SIGQUIT every
// registered file is deleted, then the process ends by that same signal as if it had not been
// caught (the shell sees 128+n), once the program has installed the handlers.
#pragma once

#include <array>
#include <csignal>
#include <string>
#include <string_view>

#include "error.hpp"
#include "os/unique_fd.hpp"

namespace save {

// The signals whose handler removes the registered files.
inline constexpr std::array<int, 4> kInterruptSignals{SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Installs the handlers that remove the registered files, for each of the four signals whose
// action is the default (an ignored SIGHUP, as under nohup, stays ignored), and ignores SIGXFSZ
// unless something else was set for it, so that a file-size limit makes a write fail with EFBIG
// instead of killing the process. Part of the program's signal set-up at start, before any thread
// or file exists; until it runs, nothing removes a temporary file on a signal.
void InstallInterruptCleanup();

struct TempFile;

// One temporary file known to the signal handler, from the moment it exists until Release().
class RegisteredTempFile {
 public:
  // Creates a file named `prefix` and six random letters and digits in the folder `folder`
  // (O_RDWR | O_CREAT | O_EXCL, mode 0666 under the umask), trying other names while one exists,
  // and registers it so that there is no moment in which it exists unregistered. `folder` must stay
  // open until Release().
  // Errors: "open PATH: <system message>", PATH being `path` (the file the temporary one is to
  // replace): openat(2)'s; "Interrupted system call" once the process is ending on a signal; "File
  // name too long" or "Device or resource busy" when the name or the file does not fit in the fixed
  // registry; "File exists" when 100 names in a row were taken.
  static Result<TempFile> Create(int folder, std::string_view prefix, std::string_view path);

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

// A temporary file as RegisteredTempFile::Create made it.
struct TempFile {
  std::string name;         // in the folder it was created in
  os::UniqueFd descriptor;  // open for reading and writing
  RegisteredTempFile registration;
};

}  // namespace save

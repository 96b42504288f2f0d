// The registry of temporary files under way: every one is registered before it exists and until it
// is renamed away or deleted, so that the program's interrupt handler can remove them all
// (RemoveRegisteredTempFiles) before the process ends by the signal.
#pragma once

#include <array>
#include <csignal>
#include <string>
#include <string_view>

#include "error.hpp"
#include "os/unique_fd.hpp"

namespace save {

// The signals whose handler may call RemoveRegisteredTempFiles. A thread creating a registered file
// blocks them meanwhile, so that a handler never waits on the thread it interrupted.
inline constexpr std::array<int, 4> kInterruptSignals{SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Deletes every registered file that exists, waiting up to 5 s for a creation in flight to settle,
// and makes every later creation fail ("Interrupted system call"): the process is ending. Makes
// only async-signal-safe calls, for a signal handler on any thread; keeps errno.
void RemoveRegisteredTempFiles() noexcept;

struct TempFile;

// One temporary file in the registry, from the moment it exists until Release().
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

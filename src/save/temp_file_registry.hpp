// The registry of the temporary file under way: it is registered before anyone can see it exist
// and until it is renamed away or deleted, so that the program's interrupt handler can remove it
// (RemoveRegisteredTempFile) before the process ends by the signal. The program saves one file at
// a time, so the registry holds one.
#pragma once

#include <string>
#include <string_view>

#include "error.hpp"
#include "os/unique_fd.hpp"

namespace save {

// Deletes the registered file, if there is one. Makes only async-signal-safe calls, for a signal
// handler; keeps errno.
void RemoveRegisteredTempFile() noexcept;

struct TempFile;

// The temporary file in the registry, from the moment it exists until Release().
class RegisteredTempFile {
 public:
  // Creates a file named `prefix` and six random letters and digits in the folder `folder`
  // (O_RDWR | O_CREAT | O_EXCL, mode 0666 under the umask), trying other names while one exists,
  // and registers it with every signal blocked, so that no handler finds it existing unregistered.
  // `folder` must stay open until Release().
  // Errors: "open PATH: <system message>", PATH being `path` (the file the temporary one is to
  // replace): openat(2)'s; "File name too long" when the name does not fit in the registry;
  // "Device or resource busy" while another file is registered; "File exists" when 100 names in a
  // row were taken.
  static Result<TempFile> Create(int folder, std::string_view prefix, std::string_view path);

  RegisteredTempFile() = default;
  RegisteredTempFile(RegisteredTempFile&& other) noexcept : held_(other.held_) { other.held_ = false; }
  RegisteredTempFile& operator=(RegisteredTempFile&&) = delete;
  RegisteredTempFile(const RegisteredTempFile&) = delete;
  RegisteredTempFile& operator=(const RegisteredTempFile&) = delete;
  ~RegisteredTempFile() { Release(); }

  // Whether this holds the registry's file.
  bool held() const { return held_; }
  // Unregisters the name; call once the file is renamed away or deleted. Deletes nothing.
  void Release();

 private:
  explicit RegisteredTempFile(bool held) : held_(held) {}
  bool held_ = false;
};

// A temporary file as RegisteredTempFile::Create made it.
struct TempFile {
  std::string name;         // in the folder it was created in
  os::UniqueFd descriptor;  // open for reading and writing
  RegisteredTempFile registration;
};

}  // namespace save

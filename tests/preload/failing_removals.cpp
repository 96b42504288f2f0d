// Loaded into a program under test with LD_PRELOAD: unlinkat(2) of a save's temporary file (a name
// that holds ".tmp-") fails with EACCES and removes nothing, as it does once the folder's write
// permission is taken away during the save, so that a test can reach the road of a temporary file
// that cannot be removed. Every other name is removed as usual.
#include <cerrno>
#include <cstring>

#include <sys/syscall.h>
#include <unistd.h>

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name): glibc's names are reserved ones
extern "C" int unlinkat(int folder, const char* name, int flags) noexcept {
  if (std::strstr(name, ".tmp-") != nullptr) {
    errno = EACCES;
    return -1;
  }
  return static_cast<int>(syscall(SYS_unlinkat, folder, name, flags));
}

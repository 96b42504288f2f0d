// Standard input, output and error held open from the start of the process.
#include "os/standard_descriptors.hpp"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace os {

Result<void> OpenClosedStandardDescriptors() {
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (IsOpen(fd)) continue;
    // The lowest free number is `fd` itself: every lower one is open by now, and no other thread
    // runs this early to take it first. Not close-on-exec, like the descriptor it stands in for.
    if (open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY) < 0) {
      return std::unexpected(FileError("open", "/dev/null", errno));
    }
  }
  return {};
}

bool IsOpen(int fd) { return fcntl(fd, F_GETFD) != -1 || errno != EBADF; }

}  // namespace os

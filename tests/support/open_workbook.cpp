// Opening a workbook file by its path.
#include "support/open_workbook.hpp"

#include <cerrno>
#include <string>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "os/unique_fd.hpp"

namespace testing_support {

// Opens the path once and checks the descriptor with fstat, so the file that was checked is the
// one that is read. Its bytes are gathered up to end of file and go to Workbook::Open together
// with the path.
Result<workbook::Workbook> OpenWorkbook(const std::filesystem::path& path) {
  // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
  const os::UniqueFd file(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!file.valid()) return std::unexpected(FileError("open", path.string(), errno));
  struct stat st = {};
  if (fstat(file.get(), &st) != 0) return std::unexpected(FileError("read", path.string(), errno));
  // open(2) succeeds on a folder opened for reading, so its error is made here.
  if (S_ISDIR(st.st_mode)) return std::unexpected(FileError("open", path.string(), EISDIR));
  if (!S_ISREG(st.st_mode)) return Fail("open " + path.string() + ": Is not a regular file");
  std::string bytes;
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = read(file.get(), buffer, sizeof buffer);
    if (n < 0) {
      // A signal came before any byte was read, so trying again loses nothing.
      if (errno == EINTR) continue;
      return std::unexpected(FileError("read", path.string(), errno));
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  return workbook::Workbook::Open(workbook::SavedFile{path.string(), std::move(bytes)});
}

}  // namespace testing_support

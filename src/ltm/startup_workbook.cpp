// The start-up workbook task and the lock that lets a fatal report wait for its save.
#include "ltm/startup_workbook.hpp"

#include <cerrno>
#include <mutex>
#include <string>
#include <string_view>

#include <unistd.h>

#include "ltm/settings.hpp"
#include "workbook/workbook.hpp"

namespace ltm {
namespace {

// Held across the start-up save. Never destroyed, since the task thread is detached and the
// fatal report keeps it locked until the process ends.
std::mutex& SaveMutex() {
  static std::mutex* mutex = new std::mutex;
  return *mutex;
}

// Straight to the descriptor: the line must be out before a fatal report's _exit, which flushes
// no stdio buffer.
void WriteToStandardOutput(std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(STDOUT_FILENO, text.data(), text.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return;
    }
    text.remove_prefix(static_cast<std::size_t>(written));
  }
}

}  // namespace

void CreateXlsx() {
  workbook::Workbook book = workbook::Workbook::Create();
  book.SetActiveSheet(book.AddSheet("Sheet1"));
  std::lock_guard lock(SaveMutex());
  if (Result<void> saved = book.Save(file); !saved) WriteToStandardOutput(saved.error().text + "\n");
}

void HoldStartupSave() { SaveMutex().lock(); }

}  // namespace ltm

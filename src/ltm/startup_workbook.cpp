// The start-up workbook task, and its start, wait and hold through one atomic state.
#include "ltm/startup_workbook.hpp"

#include <atomic>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

#include <unistd.h>

#include "ltm/progress_line.hpp"
#include "ltm/settings.hpp"
#include "workbook/workbook.hpp"

namespace ltm {
namespace {

enum class Task { kNotStarted, kStarted, kSaving, kEnded, kHeld };

// Trivially destructible, so the detached task thread may still use it while the process ends.
// Waiters sleep on it with std::atomic::wait; every change is announced with notify_all.
std::atomic<Task> task{Task::kNotStarted};

// Moves the task to `next` from any state but kHeld, which is final. False when held.
bool LeaveUnlessHeld(Task next) {
  Task now = task.load();
  do {
    if (now == Task::kHeld) return false;
  } while (!task.compare_exchange_weak(now, next));
  task.notify_all();
  return true;
}

// Straight to the descriptor: the line must be out before a fatal report's _exit, which flushes
// no stdio buffer. Standard output may be the terminal that shows the progress line.
void WriteToStandardOutput(std::string_view text) { WriteOwnLine(STDOUT_FILENO, text); }

}  // namespace

void SaveStartupWorkbook() {
  if (!LeaveUnlessHeld(Task::kSaving)) return;  // a fatal report is ending the process
  const workbook::Workbook book = workbook::Workbook::Create();
  if (Result<workbook::SavedFile> saved = book.Save(file); !saved) WriteToStandardOutput(saved.error().text + "\n");
  task.store(Task::kEnded);
  task.notify_all();
}

Result<void> StartStartupWorkbook() {
  if (!LeaveUnlessHeld(Task::kStarted)) return {};
  try {
    std::thread(SaveStartupWorkbook).detach();
  } catch (const std::system_error& e) {
    task.store(Task::kEnded);
    task.notify_all();
    return Fail("cannot start the start-up workbook: " + e.code().message());
  }
  return {};
}

void WaitForStartupWorkbook() {
  Task now = task.load();
  while (now == Task::kStarted || now == Task::kSaving) {
    task.wait(now);
    now = task.load();
  }
}

void HoldStartupSave() {
  Task now = task.load();
  for (;;) {
    if (now == Task::kSaving) {
      task.wait(now);  // the save under way finishes first
      now = task.load();
    } else if (task.compare_exchange_weak(now, Task::kHeld)) {
      task.notify_all();
      return;
    }
  }
}

}  // namespace ltm

// The start-up workbook task, and its start, wait and hold through one atomic state.
#include "ltm/startup_workbook.hpp"

#include <atomic>
#include <new>
#include <stdexcept>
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

// Written without allocating, where memory has run out.
constexpr std::string_view kOutOfMemoryLine = "out of memory\n";
static_assert(kOutOfMemoryLine.substr(0, kOutOfMemoryLine.size() - 1) == kErrOutOfMemory);

// Straight to the descriptor: the line must be out before a fatal report's _exit, which flushes
// no stdio buffer. Standard output may be the terminal that shows the progress line.
void WriteToStandardOutput(std::string_view text) { WriteOwnLine(STDOUT_FILENO, text); }

}  // namespace

void SaveStartupWorkbook() {
  if (!LeaveUnlessHeld(Task::kSaving)) return;  // a fatal report is ending the process
  // An exception leaving the thread would end the process; an allocation that fails is the task's
  // failure like any other, and the temporary file under way is gone once the stack has unwound.
  try {
    const workbook::Workbook book = workbook::Workbook::Create();
    if (Result<void> saved = book.Save(file); !saved) {
      WriteToStandardOutput(saved.error().text + "\n");
    }
  } catch (const std::bad_alloc&) {
    WriteToStandardOutput(kOutOfMemoryLine);
  } catch (const std::length_error&) {
    WriteToStandardOutput(kOutOfMemoryLine);
  }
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

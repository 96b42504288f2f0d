// Catches a program at a chosen moment of a save, without hooks in the program: fanotify events
// on the folder name the file and the process, and an opening can be held (permission events).
// Needs root (CAP_SYS_ADMIN).
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

namespace testing_support {

class SaveTrap {
 public:
  enum class Moment {
    kOpening,     // the temporary file exists and its opening is held until `hold` has passed
    kFirstWrite,  // the first write into the temporary file has happened; the signal is sent
                  // before the program can open the folder to sync its rename
  };
  // Watches `folder` for the `nth` temporary file (counted from 1) whose name begins with
  // `prefix` and, at `moment`, sends `signal_number` to the process that made it. Throws when
  // fanotify cannot watch the folder.
  SaveTrap(const std::filesystem::path& folder, std::string prefix, int nth, Moment moment, int signal_number,
           std::chrono::milliseconds hold);
  SaveTrap(const SaveTrap&) = delete;
  SaveTrap& operator=(const SaveTrap&) = delete;
  ~SaveTrap();  // stops watching; held openings go on

  // Whether the moment came and the signal was sent.
  bool Sprung() const { return sprung_.load(); }

 private:
  void Watch();

  std::string prefix_;
  int nth_;
  Moment moment_;
  int signal_number_;
  std::chrono::milliseconds hold_;
  int fanotify_ = -1;
  int stop_[2] = {-1, -1};
  std::atomic<bool> sprung_{false};
  std::thread watcher_;
};

}  // namespace testing_support

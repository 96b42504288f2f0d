// Catches a program at a chosen moment of a save, without hooks in the program: fanotify events
// on the folder name the file and the process, and an opening can be held (permission events).
// Needs root (CAP_SYS_ADMIN).
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include <sys/stat.h>

namespace testing_support {

class SaveTrap {
 public:
  enum class Moment {
    kOpening,     // the temporary file exists and its opening is held until `hold` has passed
    kFirstWrite,  // the first write into the temporary file has happened; the signal is sent
                  // before the program can open the folder to sync its rename
    kFolderSync,  // a save has renamed its file into place and opens the folder to sync it; that
                  // opening is held while a callback runs
  };
  // Watches `folder` for the `nth` temporary file (counted from 1) whose name begins with
  // `prefix` and, at `moment`, sends `signal_number` to the process that made it. Throws when
  // fanotify cannot watch the folder.
  SaveTrap(const std::filesystem::path& folder, std::string prefix, int nth, Moment moment, int signal_number,
           std::chrono::milliseconds hold);
  // Watches `folder` itself and holds the `nth` opening of it (counted from 1) by another process
  // than this one: a save opens its folder to sync it right after each rename, and nothing else
  // the program does opens it (following links takes O_PATH descriptors, which fanotify does not
  // report), so it is the moment right after the program's `nth` rename. `while_held` runs then,
  // on the watching thread, before the opening goes on; it must not open anything in `folder`
  // (that opening would wait for this very thread): rename, link, unlink, mkdir and mknod do not.
  // Throws when fanotify cannot watch the folder.
  SaveTrap(const std::filesystem::path& folder, int nth, std::function<void()> while_held);
  SaveTrap(const SaveTrap&) = delete;
  SaveTrap& operator=(const SaveTrap&) = delete;
  ~SaveTrap();  // stops watching; held openings go on

  // Whether the moment came and the signal was sent (or the callback ran).
  bool Sprung() const { return sprung_.load(); }

 private:
  void Start(const std::filesystem::path& folder);
  void Watch();

  std::string prefix_;
  int nth_;
  Moment moment_;
  int signal_number_;
  std::chrono::milliseconds hold_;
  std::function<void()> while_held_;
  struct stat folder_ {};  // the watched folder, to tell its own openings from its entries'
  int fanotify_ = -1;
  int stop_[2] = {-1, -1};
  std::atomic<bool> sprung_{false};
  std::thread watcher_;
};

}  // namespace testing_support

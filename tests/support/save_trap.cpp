// Catches a program at a chosen moment of a save through fanotify events on the folder.
#include "support/save_trap.hpp"

#include <cerrno>
#include <csignal>
#include <set>
#include <stdexcept>
#include <tuple>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/fanotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include "error.hpp"

namespace testing_support {

SaveTrap::SaveTrap(const std::filesystem::path& folder, std::string prefix, int nth, Moment moment, int signal_number,
                   std::chrono::milliseconds hold)
    : prefix_(std::move(prefix)), nth_(nth), moment_(moment), signal_number_(signal_number), hold_(hold) {
  Start(folder);
}

SaveTrap::SaveTrap(const std::filesystem::path& folder, int nth, std::function<void()> while_held)
    : nth_(nth), moment_(Moment::kFolderSync), signal_number_(0), hold_(0), while_held_(std::move(while_held)) {
  Start(folder);
}

void SaveTrap::Start(const std::filesystem::path& folder) {
  if (stat(folder.c_str(), &folder_) != 0) {
    throw std::runtime_error("stat " + folder.string() + ": " + SystemMessage(errno));
  }
  fanotify_ = fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY | O_LARGEFILE | O_CLOEXEC);
  if (fanotify_ < 0) throw std::runtime_error(std::string("fanotify_init: ") + SystemMessage(errno));
  const std::uint64_t mask = FAN_OPEN_PERM | FAN_MODIFY | FAN_EVENT_ON_CHILD | FAN_ONDIR;
  if (fanotify_mark(fanotify_, FAN_MARK_ADD, mask, AT_FDCWD, folder.c_str()) != 0 || pipe2(stop_, O_CLOEXEC) != 0) {
    const std::string cause = SystemMessage(errno);
    close(fanotify_);
    throw std::runtime_error("fanotify_mark " + folder.string() + ": " + cause);
  }
  watcher_ = std::thread(&SaveTrap::Watch, this);
}

SaveTrap::~SaveTrap() {
  std::ignore = write(stop_[1], "x", 1);  // a full pipe already holds a stop byte
  watcher_.join();
  close(stop_[0]);
  close(stop_[1]);
  close(fanotify_);  // openings still waiting for an answer are allowed
}

// Openings are always watched, and held until every earlier event has been dealt with (the queue
// keeps their order): so a program signalled after its first write cannot get past the opening
// of the folder that follows its rename, let alone end, before the signal is sent.
void SaveTrap::Watch() {
  std::set<std::string> opened;  // temporary files' names; stable while their opening is held
  // The program writes only temporary files, and a rename keeps the inode. One descriptor of
  // each stays open until the end, so that no inode number seen is given to a later file.
  std::set<ino_t> written;
  std::vector<int> kept;
  int folder_openings = 0;
  alignas(fanotify_event_metadata) char buffer[8192];
  pollfd fds[2] = {{fanotify_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
  for (;;) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[1].revents != 0) break;
    const ssize_t length = read(fanotify_, buffer, sizeof buffer);
    if (length <= 0) continue;
    auto* event = reinterpret_cast<fanotify_event_metadata*>(buffer);
    for (ssize_t left = length; FAN_EVENT_OK(event, left); event = FAN_EVENT_NEXT(event, left)) {
      if (event->fd < 0) continue;
      bool spring = false;
      if (moment_ == Moment::kOpening && (event->mask & FAN_OPEN_PERM) != 0) {
        char target[4096];
        const std::string link = "/proc/self/fd/" + std::to_string(event->fd);
        const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
        const std::string name =
            n > 0 ? std::filesystem::path(std::string(target, static_cast<std::size_t>(n))).filename().string() : "";
        spring = name.starts_with(prefix_) && opened.insert(name).second && static_cast<int>(opened.size()) == nth_;
      }
      if (moment_ == Moment::kFirstWrite && (event->mask & FAN_MODIFY) != 0) {
        struct stat st = {};
        if (fstat(event->fd, &st) == 0 && written.insert(st.st_ino).second) {
          kept.push_back(dup(event->fd));
          spring = static_cast<int>(written.size()) == nth_;
        }
      }
      if (moment_ == Moment::kFolderSync && (event->mask & FAN_OPEN_PERM) != 0 && event->pid != getpid()) {
        struct stat st = {};
        if (fstat(event->fd, &st) == 0 && st.st_dev == folder_.st_dev && st.st_ino == folder_.st_ino) {
          spring = ++folder_openings == nth_;
        }
      }
      if (spring && !sprung_.load()) {
        if (while_held_) {
          while_held_();
        } else {
          kill(event->pid, signal_number_);
        }
        sprung_.store(true);
        std::this_thread::sleep_for(hold_);
      }
      if ((event->mask & FAN_OPEN_PERM) != 0) {
        fanotify_response answer{event->fd, FAN_ALLOW};
        // Fails only once the group is closing, which allows every opening anyway.
        std::ignore = write(fanotify_, &answer, sizeof answer);
      }
      close(event->fd);
    }
  }
  for (const int fd : kept) close(fd);
}

}  // namespace testing_support

// The registry of the temporary file under way, and its removal for a signal handler.
//
// The registry is one fixed slot, filled as the file is created, because a handler may only make
// async-signal-safe calls: the removal reads the slot and calls unlinkat(2), nothing else. Every
// signal is blocked from just before the file is created until the slot names it, so a handler
// runs either before the file exists or once it is registered. O_TMPFILE + linkat would shorten
// the named life of the file but not remove it (the final rename needs a name), and not every file
// system has it; the registry covers the whole life.
#include "save/temp_file_registry.hpp"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <random>

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace save {
namespace {

// Names tried before a creation gives up, each taken by a file that already exists.
constexpr int kNameAttempts = 100;

struct Slot {
  std::atomic<bool> held{false};  // set once `folder` and `name` name the file
  int folder = -1;
  char name[256] = {};  // NAME_MAX + 1
};

static_assert(std::atomic<bool>::is_always_lock_free, "a signal handler reads the slot");

Slot g_slot;

// The file `name` created in `folder` and registered; the errno of the failure as a negative
// number otherwise.
int CreateRegistered(int folder, const std::string& name) {
  if (name.size() >= sizeof(Slot::name)) return -ENAMETOOLONG;
  if (g_slot.held.load()) return -EBUSY;
  sigset_t all;
  sigset_t previous;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &previous);
  const int fd = openat(folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  const int error = errno;
  if (fd >= 0) {
    std::memcpy(g_slot.name, name.c_str(), name.size() + 1);
    g_slot.folder = folder;
    g_slot.held.store(true);
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return fd >= 0 ? fd : -error;
}

// Six letters and digits from the kernel's random numbers: 62^6 names, so that another file's
// name is rarely met and never guessed.
std::string RandomSuffix() {
  static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device random;
  std::uint64_t bits = (std::uint64_t{random()} << 32U) | random();
  std::string suffix(6, 'x');
  for (char& c : suffix) {
    c = kChars[bits % (sizeof(kChars) - 1)];
    bits /= sizeof(kChars) - 1;
  }
  return suffix;
}

}  // namespace

void RemoveRegisteredTempFile() noexcept {
  const int saved_errno = errno;
  if (g_slot.held.load()) unlinkat(g_slot.folder, g_slot.name, 0);
  errno = saved_errno;
}

Result<TempFile> RegisteredTempFile::Create(int folder, std::string_view prefix, std::string_view path) {
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    std::string name = std::string(prefix) + RandomSuffix();
    const int fd = CreateRegistered(folder, name);
    if (fd == -EEXIST) continue;
    if (fd < 0) return std::unexpected(FileError("open", path, -fd));
    return TempFile{std::move(name), os::UniqueFd(fd), RegisteredTempFile(true)};
  }
  return std::unexpected(FileError("open", path, EEXIST));
}

void RegisteredTempFile::Release() {
  if (!held_) return;
  g_slot.held.store(false);
  held_ = false;
}

}  // namespace save

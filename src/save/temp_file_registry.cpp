// The registry of temporary files under way, and the removal of them all for a signal handler.
//
// The registry is a fixed array of slots filled before the file exists, because a handler may
// only make async-signal-safe calls: the removal reads the slots and calls unlinkat(2), nothing else. Each
// slot moves kFree -> kFilling (its name is written) -> kClaiming (openat in flight) -> kHeld
// (the file exists) -> kFree. The handler may run on any thread:
// - it waits for a claim in flight to settle, since during openat nobody knows whether the file
//   exists yet; the claiming thread blocks the signals meanwhile, so the handler never waits on
//   the thread it interrupted;
// - it sets `g_ending` before it looks at any slot, and a claim checks `g_ending` after entering
//   kClaiming (sequentially consistent atomics), so a file created after the handler's scan
//   cannot happen: either the handler sees the claim or the claim sees the ending.
// O_TMPFILE + linkat would shorten the named life of the file but not remove it (the final
// rename needs a name), and not every file system has it; the registry covers the whole life.
#include "save/temp_file_registry.hpp"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <random>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

namespace save {
namespace {

// Names tried before a creation gives up, each taken by a file that already exists.
constexpr int kNameAttempts = 100;
// The program's saves never overlap: the inventory pass waits for the start-up save, and the
// profiles pass comes after it. Eight slots leave room for any caller that saves from several
// threads at once, at 2 KiB of static memory.
constexpr int kSlots = 8;
// How long a handler waits for a claim in flight (an openat on a slow file system) before it
// ends the process anyway, in milliseconds.
constexpr int kClaimWaitMs = 5000;

enum State : int { kFree, kFilling, kClaiming, kHeld };

struct Slot {
  std::atomic<int> state{kFree};
  std::atomic<int> folder{-1};
  char name[256] = {};  // NAME_MAX + 1; written only in kFilling
};

static_assert(std::atomic<int>::is_always_lock_free, "a signal handler reads the slots");

Slot g_slots[kSlots];
std::atomic<bool> g_ending{false};

// A registry slot taken and the file created in it, or the errno of the failure (the slot is then
// free again).
struct Claim {
  int slot = -1;
  int fd = -1;
  int error = 0;
};

Claim ClaimSlot(int folder, const std::string& name) {
  if (name.size() >= sizeof(Slot::name)) return {.error = ENAMETOOLONG};
  int index = 0;
  for (; index < kSlots; ++index) {
    int expected = kFree;
    if (g_slots[index].state.compare_exchange_strong(expected, kFilling)) break;
  }
  if (index == kSlots) return {.error = EBUSY};
  Slot& slot = g_slots[index];
  if (g_ending.load()) {
    slot.state.store(kFree);
    return {.error = EINTR};
  }
  std::memcpy(slot.name, name.data(), name.size());
  slot.name[name.size()] = '\0';
  slot.folder.store(folder);

  sigset_t interrupts;
  sigset_t previous;
  sigemptyset(&interrupts);
  for (const int s : kInterruptSignals) sigaddset(&interrupts, s);
  pthread_sigmask(SIG_BLOCK, &interrupts, &previous);
  slot.state.store(kClaiming);
  int error = EINTR;
  int fd = -1;
  if (!g_ending.load()) {
    fd = openat(folder, slot.name, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    error = errno;
  }
  slot.state.store(fd >= 0 ? kHeld : kFree);
  if (g_ending.load()) {
    // An interrupt came while the file was being opened. Its handler, on another thread, removes
    // the file once it sees kHeld and then ends the process; this thread must not write, let alone
    // rename, anything in the meantime, so it waits for that end with the signals still blocked.
    for (;;) pause();
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  if (fd < 0) return {.error = error};
  return {.slot = index, .fd = fd};
}

std::string RandomSuffix() {
  static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  thread_local std::mt19937_64 generator(
      std::random_device{}() ^ static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
  std::string suffix(6, 'x');
  for (char& c : suffix) c = kChars[generator() % (sizeof(kChars) - 1)];
  return suffix;
}

}  // namespace

void RemoveRegisteredTempFiles() noexcept {
  const int saved_errno = errno;
  g_ending.store(true);
  for (Slot& slot : g_slots) {
    for (int waited = 0; waited < kClaimWaitMs && slot.state.load() == kClaiming; ++waited) poll(nullptr, 0, 1);
    if (slot.state.load() == kHeld) unlinkat(slot.folder.load(), slot.name, 0);
  }
  errno = saved_errno;
}

Result<TempFile> RegisteredTempFile::Create(int folder, std::string_view prefix, std::string_view path) {
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    std::string name = std::string(prefix) + RandomSuffix();
    const Claim claim = ClaimSlot(folder, name);
    if (claim.error == EEXIST) continue;
    if (claim.error != 0) return std::unexpected(FileError("open", path, claim.error));
    return TempFile{std::move(name), os::UniqueFd(claim.fd), RegisteredTempFile(claim.slot)};
  }
  return std::unexpected(FileError("open", path, EEXIST));
}

RegisteredTempFile& RegisteredTempFile::operator=(RegisteredTempFile&& other) noexcept {
  if (this != &other) {
    Release();
    slot_ = other.slot_;
    other.slot_ = -1;
  }
  return *this;
}

void RegisteredTempFile::Release() {
  if (slot_ < 0) return;
  g_slots[slot_].state.store(kFree);
  slot_ = -1;
}

}  // namespace save

// Loaded into a program under test with LD_PRELOAD: system calls that libraries make through the C
// library fail as the kernel fails them, chosen by the environment. Without these variables
// nothing fails.
//
// LTM_TEST_FAIL_SOCKET=E makes every socket() fail with errno E (24 is EMFILE, no descriptor left).
// LTM_TEST_FAIL_POLL=E with LTM_TEST_FAIL_POLL_AFTER=N lets N calls of poll() succeed and makes the
// next one fail with errno E, alone. LTM_TEST_COUNT_POLLS=PATH writes how many calls of poll()
// the program made to PATH when it exits. All act only in the program whose name is
// LTM_TEST_FAIL_CALLS_IN, when that is set.
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int kNone = -1;

int Setting(const char* name, int fallback) {
  const char* text = std::getenv(name);
  return text == nullptr ? fallback : std::atoi(text);
}

struct Settings {
  bool here = [] {
    const char* name = std::getenv("LTM_TEST_FAIL_CALLS_IN");
    return name == nullptr || std::strcmp(name, program_invocation_short_name) == 0;
  }();
  int socket_errno = Setting("LTM_TEST_FAIL_SOCKET", kNone);
  int poll_errno = Setting("LTM_TEST_FAIL_POLL", kNone);
  int poll_after = Setting("LTM_TEST_FAIL_POLL_AFTER", 0);
  const char* count_file = std::getenv("LTM_TEST_COUNT_POLLS");
};

const Settings& Chosen() {
  static const Settings kSettings;
  return kSettings;
}

std::atomic<int> g_polls{0};

using Socket = int (*)(int, int, int);
using Poll = int (*)(pollfd*, nfds_t, int);
Socket g_socket = nullptr;
Poll g_poll = nullptr;

__attribute__((constructor)) void Start() {
  g_socket = reinterpret_cast<Socket>(dlsym(RTLD_NEXT, "socket"));
  g_poll = reinterpret_cast<Poll>(dlsym(RTLD_NEXT, "poll"));
}

// Writes the count with write(2) and stack memory, as the program is ending.
__attribute__((destructor)) void End() {
  const char* path = Chosen().count_file;
  if (path == nullptr || !Chosen().here) return;
  const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  char line[32];
  const int length = std::snprintf(line, sizeof line, "%d\n", g_polls.load());
  if (length > 0 && write(fd, line, static_cast<std::size_t>(length)) != length) {
    // Nothing to do: the reader finds the file short.
  }
  close(fd);
}

}  // namespace

extern "C" {

// Parameters named as in the C library's declarations.
int socket(int domain, int type, int protocol) {
  const Settings& chosen = Chosen();
  if (chosen.here && chosen.socket_errno != kNone) {
    errno = chosen.socket_errno;
    return -1;
  }
  return g_socket(domain, type, protocol);
}

int poll(pollfd* fds, nfds_t nfds, int timeout) {
  const Settings& chosen = Chosen();
  if (chosen.here) {
    const int call = g_polls.fetch_add(1);
    if (chosen.poll_errno != kNone && call == chosen.poll_after) {
      errno = chosen.poll_errno;
      return -1;
    }
  }
  return g_poll(fds, nfds, timeout);
}

}  // extern "C"

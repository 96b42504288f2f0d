// Loaded into a program under test with LD_PRELOAD: allocations fail as they do when memory runs
// out (a null pointer, errno ENOMEM), chosen by the environment. Without these variables nothing
// fails.
//
// By size: every allocation of at least LTM_TEST_FAIL_ALLOCATIONS_FROM bytes fails, so that a test
// can reach the program's road for a failed allocation at a chosen size, without limits on the
// whole process. LTM_TEST_FAIL_ALLOCATIONS_OF instead makes only the allocations of exactly that
// many bytes fail, and LTM_TEST_FAIL_ALLOCATIONS_AFTER lets that many of the ones that would fail
// succeed first: together they reach one chosen allocation among those of a size (a copy of a path
// of known length), and every later one of that size fails with it.
//
// By position: the run of a program that talks through libcurl falls into stages at the start and
// the end of each exchange: from a call of curl_multi_add_handle to that of curl_multi_remove_handle,
// or through a call of curl_easy_perform (whose own calls of those two do not count). Stage 0 runs
// from the program's start to its first exchange, stage 2K-1 is its K-th exchange, and stage 2K
// runs from that exchange's end to the start of the next (the last to the end of the run). With
// LTM_TEST_FAIL_ALLOCATIONS_STAGE=K, of the allocations that the program's first thread makes in
// stage K, LTM_TEST_FAIL_ALLOCATIONS_AFTER succeed and the next one fails, alone. Only that thread
// counts, so that another thread's allocations at their own pace do not move the one chosen.
// LTM_TEST_COUNT_ALLOCATIONS=PATH writes, when the program exits, how many allocations that thread
// made in each stage to PATH, one line "K N" per stage. Both act only in the program whose name
// is LTM_TEST_FAIL_ALLOCATIONS_IN, when that is set: the shell and tools that start it (the test
// CA's wrapper) run their own course.
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <curl/curl.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <malloc.h>
#include <pthread.h>
#include <unistd.h>

// The C library's own allocator under its exported names, which the ones below call.
// NOLINTBEGIN(bugprone-reserved-identifier, readability-identifier-naming): glibc's names.
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t nmemb, std::size_t size);
void* __libc_realloc(void* ptr, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
}
// NOLINTEND(bugprone-reserved-identifier, readability-identifier-naming)

namespace {

constexpr std::size_t kNone = ~std::size_t{0};
constexpr std::size_t kMaxStages = 4096;

// The variable's number; `fallback` when it is not set. getenv itself allocates nothing.
std::size_t Setting(const char* name, std::size_t fallback) {
  const char* text = std::getenv(name);
  return text == nullptr ? fallback : static_cast<std::size_t>(std::strtoull(text, nullptr, 10));
}

// Whether this process is the one the settings are for.
bool ChosenProgram() {
  const char* name = std::getenv("LTM_TEST_FAIL_ALLOCATIONS_IN");
  return name == nullptr || std::strcmp(name, program_invocation_short_name) == 0;
}

// Read once, on the first allocation.
struct Settings {
  bool here = ChosenProgram();
  std::size_t from = Setting("LTM_TEST_FAIL_ALLOCATIONS_FROM", kNone);
  std::size_t of = Setting("LTM_TEST_FAIL_ALLOCATIONS_OF", kNone);
  std::size_t after = Setting("LTM_TEST_FAIL_ALLOCATIONS_AFTER", 0);
  std::size_t stage = Setting("LTM_TEST_FAIL_ALLOCATIONS_STAGE", kNone);
  const char* count_file = std::getenv("LTM_TEST_COUNT_ALLOCATIONS");
};

const Settings& Chosen() {
  static const Settings kSettings;
  return kSettings;
}

// Allocations that were due to fail so far, on any thread.
std::atomic<std::size_t> g_due{0};

// The first thread's stage and its allocations in each stage; only that thread reads and writes
// them. `g_first` is set before the program's own code runs.
pthread_t g_first{};
bool g_first_known = false;
std::size_t g_stage = 0;
std::size_t g_counted[kMaxStages] = {};

bool OnFirstThread() { return g_first_known && pthread_equal(pthread_self(), g_first) != 0; }

// Counts an allocation of the first thread; whether it is the chosen one.
bool FailsByPosition() {
  const Settings& chosen = Chosen();
  if (!chosen.here || (chosen.stage == kNone && chosen.count_file == nullptr) || !OnFirstThread()) return false;
  const std::size_t stage = g_stage < kMaxStages ? g_stage : kMaxStages - 1;
  const std::size_t position = g_counted[stage]++;
  return stage == chosen.stage && position == chosen.after;
}

bool FailsBySize(std::size_t size) {
  const Settings& chosen = Chosen();
  if (!chosen.here || chosen.stage != kNone) return false;
  if (chosen.of != kNone ? size != chosen.of : size < chosen.from) return false;
  return g_due.fetch_add(1) >= chosen.after;
}

bool Fails(std::size_t size) {
  const bool by_position = FailsByPosition();
  if (!by_position && !FailsBySize(size)) return false;
  errno = ENOMEM;
  return true;
}

// libcurl's entries, found past this library.
using Perform = CURLcode (*)(CURL*);
using MultiCall = CURLMcode (*)(CURLM*, CURL*);
Perform g_perform = nullptr;
MultiCall g_add_handle = nullptr;
MultiCall g_remove_handle = nullptr;
bool g_in_perform = false;  // the first thread is inside curl_easy_perform

// An exchange of the first thread starts or ends.
void NextStage() {
  if (OnFirstThread() && !g_in_perform) ++g_stage;
}

// Writes "K N" for each stage reached; only write(2) and stack memory, as the program is ending.
void WriteCounts() {
  const char* path = Chosen().count_file;
  if (path == nullptr || !Chosen().here) return;
  const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  const std::size_t last = g_stage < kMaxStages ? g_stage : kMaxStages - 1;
  for (std::size_t stage = 0; stage <= last; ++stage) {
    char line[64];
    const int length = std::snprintf(line, sizeof line, "%zu %zu\n", stage, g_counted[stage]);
    if (length > 0 && write(fd, line, static_cast<std::size_t>(length)) != length) break;
  }
  close(fd);
}

__attribute__((constructor)) void Start() {
  g_perform = reinterpret_cast<Perform>(dlsym(RTLD_NEXT, "curl_easy_perform"));
  g_add_handle = reinterpret_cast<MultiCall>(dlsym(RTLD_NEXT, "curl_multi_add_handle"));
  g_remove_handle = reinterpret_cast<MultiCall>(dlsym(RTLD_NEXT, "curl_multi_remove_handle"));
  g_first = pthread_self();
  g_first_known = true;
}

__attribute__((destructor)) void End() { WriteCounts(); }

}  // namespace

extern "C" {

void* malloc(std::size_t size) { return Fails(size) ? nullptr : __libc_malloc(size); }

// Parameters named as in the C library's declarations.
void* calloc(std::size_t nmemb, std::size_t size) {
  // An overflowing product is refused by the C library itself.
  if (size != 0 && nmemb > ~std::size_t{0} / size) return __libc_calloc(nmemb, size);
  return Fails(nmemb * size) ? nullptr : __libc_calloc(nmemb, size);
}

void* realloc(void* ptr, std::size_t size) { return Fails(size) ? nullptr : __libc_realloc(ptr, size); }

void* aligned_alloc(std::size_t alignment, std::size_t size) {
  return Fails(size) ? nullptr : __libc_memalign(alignment, size);
}

void* memalign(std::size_t alignment, std::size_t size) {
  return Fails(size) ? nullptr : __libc_memalign(alignment, size);
}

int posix_memalign(void** memptr, std::size_t alignment, std::size_t size) {
  if (Fails(size)) return ENOMEM;
  // As the C library checks it: a power of two and a multiple of a pointer's size.
  if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0) return EINVAL;
  void* pointer = __libc_memalign(alignment, size);
  if (pointer == nullptr) return ENOMEM;
  *memptr = pointer;
  return 0;
}

// An exchange's start and end, each the start of a stage. None of the handles or results is
// looked at here.
// Parameters named as in libcurl's declarations.
CURLcode curl_easy_perform(CURL* curl) {
  if (g_perform == nullptr) return CURLE_FAILED_INIT;  // this process has no libcurl
  NextStage();
  const bool first = OnFirstThread();
  if (first) g_in_perform = true;
  const CURLcode result = g_perform(curl);
  if (first) g_in_perform = false;
  NextStage();
  return result;
}

CURLMcode curl_multi_add_handle(CURLM* multi_handle, CURL* curl_handle) {
  if (g_add_handle == nullptr) return CURLM_BAD_HANDLE;
  NextStage();
  return g_add_handle(multi_handle, curl_handle);
}

CURLMcode curl_multi_remove_handle(CURLM* multi_handle, CURL* curl_handle) {
  if (g_remove_handle == nullptr) return CURLM_BAD_HANDLE;
  const CURLMcode result = g_remove_handle(multi_handle, curl_handle);
  NextStage();
  return result;
}

}  // extern "C"

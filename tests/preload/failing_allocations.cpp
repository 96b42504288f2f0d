// Loaded into a program under test with LD_PRELOAD: every allocation of at least
// LTM_TEST_FAIL_ALLOCATIONS_FROM bytes fails as it does when memory runs out (a null pointer,
// errno ENOMEM), so that a test can reach the program's road for a failed allocation at a chosen
// size, without limits on the whole process. LTM_TEST_FAIL_ALLOCATIONS_OF instead makes only the
// allocations of exactly that many bytes fail, and LTM_TEST_FAIL_ALLOCATIONS_AFTER lets that many of
// the ones that would fail succeed first: together they reach one chosen allocation among those of
// a size (a copy of a path of known length), and every later one of that size fails with it.
// Without these variables nothing fails.
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>

#include <malloc.h>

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

// The variable's number; `fallback` when it is not set. getenv itself allocates nothing.
std::size_t Setting(const char* name, std::size_t fallback) {
  const char* text = std::getenv(name);
  return text == nullptr ? fallback : static_cast<std::size_t>(std::strtoull(text, nullptr, 10));
}

// Read once, on the first allocation.
struct Settings {
  std::size_t from = Setting("LTM_TEST_FAIL_ALLOCATIONS_FROM", kNone);
  std::size_t of = Setting("LTM_TEST_FAIL_ALLOCATIONS_OF", kNone);
  std::size_t after = Setting("LTM_TEST_FAIL_ALLOCATIONS_AFTER", 0);
};

const Settings& Chosen() {
  static const Settings kSettings;
  return kSettings;
}

// Allocations that were due to fail so far, on any thread.
std::atomic<std::size_t> g_due{0};

bool Fails(std::size_t size) {
  const Settings& chosen = Chosen();
  if (chosen.of != kNone ? size != chosen.of : size < chosen.from) return false;
  if (g_due.fetch_add(1) < chosen.after) return false;
  errno = ENOMEM;
  return true;
}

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

}  // extern "C"

// Loaded into a program under test with LD_PRELOAD: every allocation of at least
// LTM_TEST_FAIL_ALLOCATIONS_FROM bytes fails as it does when memory runs out (a null pointer,
// errno ENOMEM), so that a test can reach the program's road for a failed allocation at a chosen
// size, without limits on the whole process. Without that variable nothing fails.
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

// Read once, on the first allocation; getenv itself allocates nothing.
std::size_t FailFrom() {
  static const std::size_t kFrom = [] {
    const char* text = std::getenv("LTM_TEST_FAIL_ALLOCATIONS_FROM");
    return text == nullptr ? ~std::size_t{0} : static_cast<std::size_t>(std::strtoull(text, nullptr, 10));
  }();
  return kFrom;
}

bool Fails(std::size_t size) {
  if (size < FailFrom()) return false;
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

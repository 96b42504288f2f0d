// OpenSSL's memory functions: the C library's, with a reserve behind them for what it refuses.
#include "device/openssl_memory.hpp"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <dlfcn.h>
#include <malloc.h>
#include <sys/mman.h>

namespace device::openssl_memory {
namespace {

// Enough for what OpenSSL asks while it finishes a handshake or an exchange (its largest blocks
// are record buffers of some 17 KiB); reserved address space, which costs memory only once used.
constexpr std::size_t kReserveSize = std::size_t{4} << 20;
// Each block from the reserve starts with its size, kept this far before the block (which keeps
// the C library's alignment).
constexpr std::size_t kHeader = alignof(std::max_align_t);

char* g_reserve = nullptr;  // set once, before OpenSSL allocates
std::atomic<std::size_t> g_reserve_used{0};
std::atomic<bool> g_short{false};

bool InReserve(const void* block) {
  const auto* at = static_cast<const char*>(block);
  return g_reserve != nullptr && at >= g_reserve && at < g_reserve + kReserveSize;
}

void* FromReserve(std::size_t size) {
  if (g_reserve == nullptr || size > kReserveSize) return nullptr;
  const std::size_t taken = kHeader + (size + kHeader - 1) / kHeader * kHeader;
  const std::size_t start = g_reserve_used.fetch_add(taken);
  if (start + taken > kReserveSize) return nullptr;
  std::memcpy(g_reserve + start, &size, sizeof size);
  return g_reserve + start + kHeader;
}

std::size_t ReservedSize(const void* block) {
  std::size_t size = 0;
  std::memcpy(&size, static_cast<const char*>(block) - kHeader, sizeof size);
  return size;
}

// OpenSSL's CRYPTO_malloc_fn, CRYPTO_realloc_fn and CRYPTO_free_fn; the place in OpenSSL that
// asks is not used. Blocks from the reserve are never given back.
void* Allocate(std::size_t size, const char* /*file*/, int /*line*/) {
  void* block = std::malloc(size);
  if (block != nullptr || size == 0) return block;
  g_short = true;
  return FromReserve(size);
}

void Free(void* block, const char* /*file*/, int /*line*/) {
  if (!InReserve(block)) std::free(block);
}

void* Reallocate(void* block, std::size_t size, const char* file, int line) {
  if (block == nullptr) return Allocate(size, file, line);
  if (size == 0) {
    Free(block, file, line);
    return nullptr;
  }
  if (InReserve(block)) {
    void* moved = Allocate(size, file, line);
    if (moved != nullptr) std::memcpy(moved, block, std::min(size, ReservedSize(block)));
    return moved;
  }
  // The old size as the C library keeps it: at least what was asked, all of it readable.
  const std::size_t old_size = malloc_usable_size(block);
  void* grown = std::realloc(block, size);
  if (grown != nullptr) return grown;
  g_short = true;
  void* moved = FromReserve(size);
  if (moved == nullptr) return nullptr;  // the block stays as it was, as realloc leaves it
  std::memcpy(moved, block, std::min(size, old_size));
  std::free(block);
  return moved;
}

}  // namespace

void Guard() {
  static std::once_flag once;
  std::call_once(once, [] {
    using MallocFn = void* (*)(std::size_t, const char*, int);
    using ReallocFn = void* (*)(void*, std::size_t, const char*, int);
    using FreeFn = void (*)(void*, const char*, int);
    using SetFunctions = int (*)(MallocFn, ReallocFn, FreeFn);
    void* const set = dlsym(RTLD_DEFAULT, "CRYPTO_set_mem_functions");
    if (set == nullptr) return;
    void* const reserve = mmap(nullptr, kReserveSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (reserve != MAP_FAILED) g_reserve = static_cast<char*>(reserve);
    // Refused once OpenSSL has allocated; it then keeps the C library's functions.
    if (reinterpret_cast<SetFunctions>(set)(&Allocate, &Reallocate, &Free) == 0 && g_reserve != nullptr) {
      munmap(g_reserve, kReserveSize);
      g_reserve = nullptr;
    }
  });
}

bool TakeShortage() { return g_short.exchange(false); }

}  // namespace device::openssl_memory

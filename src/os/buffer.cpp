// The growing byte buffer: heap memory for small data, a mapping of its own for large.
#include "os/buffer.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include <sys/mman.h>
#include <unistd.h>

namespace os {
namespace {

// Below this the bytes stay on the heap, where small ones (a pool's member listing, a workbook's
// styles) are cheap.
constexpr std::size_t kMappedFrom = std::size_t{1} << 20;

std::size_t PageRounded(std::size_t size) {
  static const auto kPage = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  return (size + kPage - 1) / kPage * kPage;
}

}  // namespace

Buffer::Buffer(Buffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)),
      mapped_(std::exchange(other.mapped_, false)) {}

Buffer& Buffer::operator=(Buffer&& other) noexcept {
  if (this != &other) {
    Release();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
    mapped_ = std::exchange(other.mapped_, false);
  }
  return *this;
}

Buffer::~Buffer() { Release(); }

void Buffer::Release() {
  if (data_ == nullptr) return;
  if (mapped_) {
    munmap(data_, capacity_ + kBufferPadding);
  } else {
    std::free(data_);
  }
  data_ = nullptr;
  size_ = capacity_ = 0;
  mapped_ = false;
}

Result<void> Buffer::Reserve(std::size_t size) {
  if (size <= capacity_) return {};
  const std::size_t wanted = std::max(size, capacity_ * 2) + kBufferPadding;
  void* grown = nullptr;
  std::size_t allocated = wanted;
  if (wanted < kMappedFrom) {
    grown = std::realloc(data_, wanted);
    if (grown == nullptr) return Fail(std::string(kErrOutOfMemory));
  } else {
    allocated = PageRounded(wanted);
    if (mapped_) {
      grown = mremap(data_, capacity_ + kBufferPadding, allocated, MREMAP_MAYMOVE);
      if (grown == MAP_FAILED) return Fail(std::string(kErrOutOfMemory));
    } else {
      grown = mmap(nullptr, allocated, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (grown == MAP_FAILED) return Fail(std::string(kErrOutOfMemory));
      if (size_ > 0) std::memcpy(grown, data_, size_);
      std::free(data_);
      mapped_ = true;
    }
  }
  data_ = static_cast<char*>(grown);
  capacity_ = allocated - kBufferPadding;
  // simdjson reads the padding where a malformed answer runs past its end; zeros there, rather
  // than what the memory last held, keep the decoder's report on an answer the same on every run.
  std::memset(data_ + size_, 0, kBufferPadding);
  return {};
}

void Buffer::Commit(std::size_t n) {
  size_ += n;
  std::memset(data_ + size_, 0, kBufferPadding);
}

Result<void> Buffer::Append(const char* bytes, std::size_t size) {
  if (size == 0) return {};
  if (auto reserved = Reserve(size_ + size); !reserved) return reserved;
  std::memcpy(data_ + size_, bytes, size);
  Commit(size);
  return {};
}

}  // namespace os

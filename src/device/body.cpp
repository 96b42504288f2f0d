// The answer body buffer.
#include "device/body.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <sys/mman.h>
#include <unistd.h>

namespace device {
namespace {

// Below this a body stays on the heap, where small answers (pool member listings) are cheap.
constexpr std::size_t kMappedFrom = std::size_t{1} << 20;

std::size_t PageRounded(std::size_t size) {
  static const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  return (size + page - 1) / page * page;
}

}  // namespace

Body::Body(std::string_view bytes) {
  if (!Append(bytes.data(), bytes.size())) std::abort();
}

Body::Body(Body&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)),
      mapped_(std::exchange(other.mapped_, false)) {}

Body& Body::operator=(Body&& other) noexcept {
  if (this != &other) {
    Release();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
    mapped_ = std::exchange(other.mapped_, false);
  }
  return *this;
}

Body::~Body() { Release(); }

void Body::Release() {
  if (data_ == nullptr) return;
  if (mapped_) {
    munmap(data_, capacity_);
  } else {
    std::free(data_);
  }
  data_ = nullptr;
  size_ = capacity_ = 0;
  mapped_ = false;
}

bool Body::Reserve(std::size_t needed) {
  if (needed <= capacity_) return true;
  const std::size_t wanted = std::max(needed, capacity_ * 2);
  if (wanted < kMappedFrom) {
    void* grown = std::realloc(data_, wanted);
    if (grown == nullptr) return false;
    data_ = static_cast<char*>(grown);
    capacity_ = wanted;
    return true;
  }
  const std::size_t mapping = PageRounded(wanted);
  void* grown = nullptr;
  if (mapped_) {
    grown = mremap(data_, capacity_, mapping, MREMAP_MAYMOVE);
    if (grown == MAP_FAILED) return false;
  } else {
    grown = mmap(nullptr, mapping, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (grown == MAP_FAILED) return false;
    if (size_ > 0) std::memcpy(grown, data_, size_);
    std::free(data_);
  }
  data_ = static_cast<char*>(grown);
  capacity_ = mapping;
  mapped_ = true;
  return true;
}

bool Body::Append(const char* bytes, std::size_t size) {
  if (!Reserve(size_ + size + kBodyPadding)) return false;
  if (size > 0) std::memcpy(data_ + size_, bytes, size);
  size_ += size;
  // simdjson reads the padding where a malformed answer runs past its end; zeros there, rather
  // than what the memory last held, keep the decoder's report on an answer the same on every run.
  std::memset(data_ + size_, 0, kBodyPadding);
  return true;
}

}  // namespace device

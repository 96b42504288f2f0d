// A growing byte buffer for an answer body, with zero bytes after its data.
#pragma once

#include <cstddef>
#include <string_view>

#include "error.hpp"

namespace os {

// Zero bytes kept after the data: the JSON decoder reads up to this far past the end, so a body
// with them is decoded where it lies instead of being copied first.
inline constexpr std::size_t kBufferPadding = 64;

// Bytes that arrive in pieces of unknown total size: an answer body (a listing of thousands of
// virtual servers runs to tens of megabytes). From 1 MiB on they live in a memory mapping of their
// own, which grows by remapping its pages rather than copying them, and whose reserved but
// untouched pages cost nothing: holding the bytes costs about their size, never twice that while
// they grow. realloc does as much only while the C library serves the block from a mapping; once
// large blocks have been freed it serves blocks up to 32 MiB from the heap, where growing copies:
// bench_decode's 39 MB listing, arriving in 16 KiB pieces, peaks at 1.02 times its size here and at
// 1.43 times with realloc.
class Buffer {
 public:
  Buffer() = default;
  Buffer(Buffer&& other) noexcept;
  Buffer& operator=(Buffer&& other) noexcept;
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;
  ~Buffer();

  // Appends the bytes. Fails with "out of memory", the buffer unchanged.
  Result<void> Append(const char* bytes, std::size_t size);

  // Room for at least `size` bytes of data in all, the padding besides. Fails with "out of memory",
  // changing nothing. Grows at least twofold, so appending stays linear.
  Result<void> Reserve(std::size_t size);
  // The free room after the data, and taking `n` of its bytes as data.
  char* room() { return data_ + size_; }
  std::size_t room_size() const { return capacity_ - size_; }
  void Commit(std::size_t n);

  // Followed by kBufferPadding zero bytes, also when empty.
  const char* data() const { return data_ != nullptr ? data_ : kEmpty; }
  std::size_t size() const { return size_; }
  std::string_view view() const { return {data(), size_}; }

 private:
  static constexpr char kEmpty[kBufferPadding] = {};

  void Release();

  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;  // bytes of data that fit; the padding lies after them
  bool mapped_ = false;       // data_ is a mapping of its own, else heap memory
};

}  // namespace os

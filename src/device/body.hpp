// The bytes of an answer body, with room after them for the JSON decoder to read past the end.
#pragma once

#include <cstddef>
#include <string_view>

namespace device {

// Zero bytes kept after the body: the JSON decoder reads up to this far past the end, so a body
// with them is decoded where it lies instead of being copied first.
inline constexpr std::size_t kBodyPadding = 64;

// A growing buffer for one answer body. Large bodies (a listing of thousands of virtual servers
// runs to tens of megabytes) live in their own memory mapping, which grows by remapping pages
// rather than copying, and whose reserved but untouched pages cost nothing: holding a body costs
// about its size, never twice that while it grows.
class Body {
 public:
  Body() = default;
  explicit Body(std::string_view bytes);
  Body(Body&& other) noexcept;
  Body& operator=(Body&& other) noexcept;
  Body(const Body&) = delete;
  Body& operator=(const Body&) = delete;
  ~Body();

  // Appends the bytes; false when no memory could be had (the body is then unchanged).
  bool Append(const char* bytes, std::size_t size);

  const char* data() const { return data_ != nullptr ? data_ : ""; }
  std::size_t size() const { return size_; }
  // At least size() + kBodyPadding bytes, all readable; the kBodyPadding after size() are zeros.
  std::size_t capacity() const { return capacity_; }
  std::string_view view() const { return {data(), size_}; }

 private:
  bool Reserve(std::size_t needed);
  void Release();

  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  bool mapped_ = false;  // data_ is a mapping of its own, else heap memory
};

}  // namespace device

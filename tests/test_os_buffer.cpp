// Tests of the growing byte buffer: bytes kept in order across growth from the heap into a mapping
// of its own, whether appended or written into its room, zero padding always there, moves.
#include "os/buffer.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace {

using os::Buffer;
using os::kBufferPadding;

const std::string kZeros(kBufferPadding, '\0');

std::string PaddingOf(const Buffer& buffer) { return {buffer.data() + buffer.size(), kBufferPadding}; }

Buffer Filled(std::string_view bytes) {
  Buffer buffer;
  EXPECT_TRUE(buffer.Append(bytes.data(), bytes.size()));
  return buffer;
}

// `total` bytes of a pattern that shows a lost or repeated piece.
std::string Pattern(std::size_t total) {
  std::string bytes(total, '\0');
  for (std::size_t i = 0; i < total; ++i) bytes[i] = static_cast<char>('a' + i % 26);
  return bytes;
}

struct GrowthCase {
  const char* name;
  std::size_t chunk;
  std::size_t total;
};

const GrowthCase kGrowthCases[] = {
    {"empty", 1, 0},
    {"one small answer", 100, 300},
    {"curl-sized chunks past the heap", 16384, std::size_t{3} * 1024 * 1024 + 77},
    {"one large piece", std::size_t{5} * 1024 * 1024, std::size_t{5} * 1024 * 1024},
};

TEST(Buffer, KeepsEveryAppendedByteAndItsPaddingWhileGrowing) {
  for (const GrowthCase& c : kGrowthCases) {
    SCOPED_TRACE(c.name);
    const std::string expected = Pattern(c.total);
    Buffer buffer;
    for (std::size_t at = 0; at < c.total; at += c.chunk) {
      const std::size_t n = std::min(c.chunk, c.total - at);
      ASSERT_TRUE(buffer.Append(expected.data() + at, n));
      ASSERT_EQ(PaddingOf(buffer), kZeros);
    }
    EXPECT_EQ(buffer.size(), expected.size());
    EXPECT_TRUE(buffer.view() == expected);
    EXPECT_EQ(PaddingOf(buffer), kZeros);
  }
}

TEST(Buffer, KeepsEveryByteWrittenIntoItsRoom) {
  for (const GrowthCase& c : kGrowthCases) {
    SCOPED_TRACE(c.name);
    const std::string expected = Pattern(c.total);
    Buffer buffer;
    while (buffer.size() < c.total) {
      if (buffer.room_size() == 0) {
        ASSERT_TRUE(buffer.Reserve(buffer.size() + c.chunk));
      }
      ASSERT_GT(buffer.room_size(), 0u);
      const std::size_t n = std::min({c.chunk, buffer.room_size(), c.total - buffer.size()});
      std::memcpy(buffer.room(), expected.data() + buffer.size(), n);
      buffer.Commit(n);
      ASSERT_EQ(PaddingOf(buffer), kZeros);
    }
    EXPECT_TRUE(buffer.view() == expected);
  }
}

// Heap memory that held other bytes is handed out again for the next request of the same size.
void DirtyTheHeap(std::size_t size) {
  void* used = std::malloc(size);
  std::memset(used, '}', size);
  std::free(used);
}

TEST(Buffer, PaddingIsZeros) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"empty", ""},
      {"small", "{]}"},
      {"a hundred bytes", std::string(100, 'x')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DirtyTheHeap(c.bytes.size() + kBufferPadding);
    Buffer buffer;
    ASSERT_TRUE(buffer.Append(c.bytes.data(), c.bytes.size()));
    EXPECT_EQ(PaddingOf(buffer), kZeros);
  }
  DirtyTheHeap(1024 + kBufferPadding);
  Buffer reserved;
  ASSERT_TRUE(reserved.Reserve(1024));
  EXPECT_EQ(reserved.size(), 0u);
  EXPECT_EQ(PaddingOf(reserved), kZeros);
}

TEST(Buffer, MovesItsBytes) {
  Buffer from = Filled(std::string(std::size_t{2} * 1024 * 1024, 'x'));
  Buffer to = Filled("old");
  to = std::move(from);
  EXPECT_EQ(to.size(), 2u * 1024 * 1024);
  EXPECT_EQ(to.view().find_first_not_of('x'), std::string_view::npos);
  EXPECT_EQ(from.size(), 0u);  // NOLINT(bugprone-use-after-move): the moved-from state is what this test checks
  EXPECT_EQ(from.view(), "");
  EXPECT_EQ(PaddingOf(from), kZeros);
  const Buffer moved(std::move(to));
  EXPECT_EQ(moved.size(), 2u * 1024 * 1024);
}

}  // namespace

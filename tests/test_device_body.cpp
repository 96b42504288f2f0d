// Tests of the answer body buffer: bytes kept in order across growth from the heap into a
// mapping of its own, padding always there, moves.
#include "device/body.hpp"

#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace {

using device::Body;
using device::kBodyPadding;

TEST(Body, KeepsEveryByteAndItsPaddingWhileGrowing) {
  struct Case {
    const char* name;
    std::size_t chunk;
    std::size_t total;
  };
  const Case cases[] = {
      {"empty", 1, 0},
      {"one small answer", 100, 300},
      {"curl-sized chunks past the heap", 16384, 3 * 1024 * 1024 + 77},
      {"one large piece", 5 * 1024 * 1024, 5 * 1024 * 1024},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string expected;
    Body body;
    while (expected.size() < c.total) {
      std::string chunk(std::min(c.chunk, c.total - expected.size()), '\0');
      for (std::size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<char>('a' + (expected.size() + i) % 26);
      ASSERT_TRUE(body.Append(chunk.data(), chunk.size()));
      expected += chunk;
      ASSERT_GE(body.capacity(), body.size() + kBodyPadding);
    }
    EXPECT_EQ(body.size(), expected.size());
    EXPECT_TRUE(body.view() == expected);
  }
}

// Heap memory that held other bytes is handed out again for the next request of the same size.
void DirtyTheHeap(std::size_t size) {
  void* used = std::malloc(size);
  std::memset(used, '}', size);
  std::free(used);
}

TEST(Body, PaddingIsZeros) {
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
    DirtyTheHeap(c.bytes.size() + kBodyPadding);
    Body body;
    ASSERT_TRUE(body.Append(c.bytes.data(), c.bytes.size()));
    EXPECT_EQ(std::string(body.data() + body.size(), kBodyPadding), std::string(kBodyPadding, '\0'));
  }
}

TEST(Body, MovesItsBytes) {
  Body from(std::string(2 * 1024 * 1024, 'x'));
  Body to(std::string_view("old"));
  to = std::move(from);
  EXPECT_EQ(to.size(), 2u * 1024 * 1024);
  EXPECT_EQ(to.view().find_first_not_of('x'), std::string_view::npos);
  EXPECT_EQ(from.size(), 0u);
  EXPECT_EQ(from.view(), "");
  Body moved(std::move(to));
  EXPECT_EQ(moved.size(), 2u * 1024 * 1024);
}

}  // namespace

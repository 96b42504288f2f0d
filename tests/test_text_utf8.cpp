// Tests of UTF-8 decoding and encoding one character at a time, checking, repair and cutting.
#include "text/utf8.hpp"

#include <gtest/gtest.h>

#include <string>

namespace text {
namespace {

// DecodeUtf8 reads one character from the front and returns its length in bytes, ignoring what
// follows: "A..." gives 1. Success shows in the length, not in the code, because a nul is a real
// character with code 0 and length 1.
TEST(Utf8, Decode) {
  struct Case {
    const char* name;
    std::string bytes;
    std::size_t length;  // 0: not a character
    char32_t code;
  };
  // E6 9D B1 carries the bits 6, 1D and 31 (hex), and 0x6000 + 0x740 + 0x31 = 0x6771. C0 AF would
  // work out to a slash, but a character must use its shortest form, so it is refused like the
  // other overlong ones.
  const Case cases[] = {
      {"empty", "", 0, 0},
      {"ASCII", "A...", 1, 0x41},
      {"nul", std::string("\0z", 2), 1, 0},
      {"two bytes", "\xC3\xA9z", 2, 0xE9},
      {"three bytes", "\xE6\x9D\xB1", 3, 0x6771},
      {"four bytes", "\xF0\x9F\x98\x80", 4, 0x1F600},
      {"U+FFFF", "\xEF\xBF\xBF", 3, 0xFFFF},
      {"U+10FFFF", "\xF4\x8F\xBF\xBF", 4, 0x10FFFF},
      {"stray continuation byte", "\x80", 0, 0},
      {"overlong two bytes", "\xC0\xAF", 0, 0},
      {"overlong three bytes", "\xE0\x80\xAF", 0, 0},
      {"overlong four bytes", "\xF0\x80\x80\xAF", 0, 0},
      {"surrogate", "\xED\xA0\x80", 0, 0},
      {"past U+10FFFF", "\xF4\x90\x80\x80", 0, 0},
      {"cut short", "\xE6\x9D", 0, 0},
      {"continuation missing", "\xC3z", 0, 0},
      {"byte FF", "\xFF", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    char32_t code = 0;
    EXPECT_EQ(DecodeUtf8(c.bytes, code), c.length);
    // The code is compared for decoded characters alone; after a failure the test makes no demand
    // on it.
    if (c.length != 0) {
      EXPECT_EQ(code, c.code);
    }
  }
}

TEST(Utf8, RepairAndCheck) {
  struct Case {
    const char* name;
    std::string text;
    std::string want;
    bool valid;
  };
  // U+FFFD, the replacement character, in its three UTF-8 bytes.
  const std::string r = "\xEF\xBF\xBD";
  // Each bad byte gets its own replacement, not each bad sequence: the cut E6 9D becomes two, and
  // F4 90 80 80 becomes four. Valid text must come back unchanged.
  const Case cases[] = {
      {"ascii", "abc", "abc", true},
      {"two, three and four bytes", "\xC3\xA9\xE6\x9D\xB1\xF0\x9F\x98\x80", "\xC3\xA9\xE6\x9D\xB1\xF0\x9F\x98\x80",
       true},
      {"lone continuation byte", "a\x80z", "a" + r + "z", false},
      {"latin-1 byte", "caf\xE9", "caf" + r, false},
      {"truncated sequence at the end", "ab\xE6\x9D", "ab" + r + r, false},
      {"overlong slash", "\xC0\xAF", r + r, false},
      {"overlong three bytes", "\xE0\x80\xAF", r + r + r, false},
      {"surrogate", "\xED\xA0\x80", r + r + r, false},
      {"past U+10FFFF", "\xF4\x90\x80\x80", r + r + r + r, false},
      {"byte FF", "\xFF", r, false},
      {"long ascii then bad", "0123456789abcdef\x80", "0123456789abcdef" + r, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsValidUtf8(c.text), c.valid);
    EXPECT_EQ(RepairUtf8(c.text), c.want);
  }
}

// The check's edges, each alone and at every place across the blocks a vectorized check reads
// (up to 64 bytes at a time), with ASCII before and after it.
TEST(Utf8, CheckAtTheEdges) {
  struct Case {
    const char* name;
    std::string bytes;
    bool valid;
  };
  // The cases sit on both sides of each limit. ED 9F BF is U+D7FF and passes, while ED A0 80 is
  // the first surrogate and fails; F4 8F BF BF is U+10FFFF and passes, while F4 90 80 80 would be
  // 0x110000 and fails. Noncharacters such as U+FFFE are still valid UTF-8.
  const Case cases[] = {
      {"nul", std::string("\0", 1), true},
      {"U+007F", "\x7F", true},
      {"U+0080", "\xC2\x80", true},
      {"U+07FF", "\xDF\xBF", true},
      {"U+0800", "\xE0\xA0\x80", true},
      {"U+D7FF, before the surrogates", "\xED\x9F\xBF", true},
      {"U+E000, after them", "\xEE\x80\x80", true},
      {"U+FFFD", "\xEF\xBF\xBD", true},
      {"noncharacter U+FDD0", "\xEF\xB7\x90", true},
      {"noncharacter U+FFFE", "\xEF\xBF\xBE", true},
      {"noncharacter U+FFFF", "\xEF\xBF\xBF", true},
      {"noncharacter U+1FFFE", "\xF0\x9F\xBF\xBE", true},
      {"U+10000", "\xF0\x90\x80\x80", true},
      {"U+10FFFF", "\xF4\x8F\xBF\xBF", true},
      {"first surrogate", "\xED\xA0\x80", false},
      {"last surrogate", "\xED\xBF\xBF", false},
      {"surrogate pair as CESU-8", "\xED\xA0\xBD\xED\xB8\x80", false},
      {"overlong nul", "\xC0\x80", false},
      {"overlong U+007F", "\xC1\xBF", false},
      {"overlong U+07FF", "\xE0\x9F\xBF", false},
      {"overlong U+FFFF", "\xF0\x8F\xBF\xBF", false},
      {"past U+10FFFF", "\xF4\x90\x80\x80", false},
      {"lead F5", "\xF5\x80\x80\x80", false},
      {"five-byte form", "\xF8\x88\x80\x80\x80", false},
      {"six-byte form", "\xFC\x84\x80\x80\x80\x80", false},
      {"byte FE", "\xFE", false},
      {"byte FF", "\xFF", false},
      {"lone continuation", "\x80", false},
      {"continuation after a character", "\xC3\xA9\xA9", false},
      {"two-byte form cut short", "\xC3", false},
      {"three-byte form cut short", "\xE2\x82", false},
      {"four-byte form cut short", "\xF0\x9F\x98", false},
      {"continuation missing", "\xE2z\xAC", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Moving the sample from offset 0 to 70 makes it straddle the block borders: with 63 bytes
    // before it, a two-byte character has its first byte at the end of one 64-byte block and its
    // second in the next.
    for (std::size_t before = 0; before <= 70; ++before) {
      const std::string text = std::string(before, 'a') + c.bytes + std::string(70 - before, 'z');
      EXPECT_EQ(IsValidUtf8(text), c.valid) << before << " bytes before";
      // Without the trailing ASCII, a character cut short meets the end of the text instead of a
      // wrong byte, which a check may handle on a separate path. With nothing before it, this is
      // the sample alone.
      EXPECT_EQ(IsValidUtf8(std::string(before, 'a') + c.bytes), c.valid) << before << " bytes before, at the end";
    }
  }
}

TEST(Utf8, Cut) {
  struct Case {
    const char* name;
    std::string text;
    std::size_t limit;
    std::string want;
  };
  // The limit counts bytes, and a character that would cross it is dropped whole. "abcd" plus C3
  // A9 is six bytes; keeping five would leave a lone C3, so the result is "abcd". In "abc", C3 A9,
  // "z" the character ends exactly at byte 5 and stays.
  const Case cases[] = {
      {"short", "abc", 5, "abc"},
      {"exact", "abcde", 5, "abcde"},
      {"ascii cut", "abcdef", 5, "abcde"},
      {"two-byte character across the limit", "abcd\xC3\xA9", 5, "abcd"},
      {"two-byte character ending at the limit", "abc\xC3\xA9z", 5, "abc\xC3\xA9"},
      {"four-byte character across the limit", "ab\xF0\x9F\x98\x80", 5, "ab"},
      {"three-byte character across the limit", "abc\xE6\x9D\xB1", 5, "abc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CutUtf8(c.text, c.limit), c.want);
  }
}

}  // namespace
}  // namespace text

// Tests of UTF-8 decoding and encoding one character at a time, checking, repair and cutting.
#include "text/utf8.hpp"

#include <gtest/gtest.h>

#include <string>

namespace text {
namespace {

TEST(Utf8, Decode) {
  struct Case {
    const char* name;
    std::string bytes;
    std::size_t length;  // 0: not a character
    char32_t code;
  };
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
  const std::string r = "\xEF\xBF\xBD";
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

TEST(Utf8, Cut) {
  struct Case {
    const char* name;
    std::string text;
    std::size_t limit;
    std::string want;
  };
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

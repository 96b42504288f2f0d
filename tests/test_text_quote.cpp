// Tests of the quoting of texts in messages.
#include "text/quote.hpp"

#include <string>

#include <gtest/gtest.h>

namespace {

TEST(Quote, EscapesWhatWouldNotShow) {
  struct Case {
    const char* name;
    std::string text;
    const char* want;
  };
  const Case cases[] = {
      {"empty", "", R"("")"},
      {"plain", "STARTED", R"("STARTED")"},
      {"a path", "/tmp/ltm.xlsx", R"("/tmp/ltm.xlsx")"},
      {"single quote stays", "it's", R"("it's")"},
      {"blanks stay", " a b ", R"(" a b ")"},
      {"quote and backslash", "a\"b\\c", R"("a\"b\\c")"},
      {"named controls", "\a\b\f\n\r\t\v", R"("\a\b\f\n\r\t\v")"},
      {"other controls", std::string("\x00\x01\x1b\x1f\x7f", 5), R"("\x00\x01\x1b\x1f\x7f")"},
      {"printable UTF-8", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\""},
      {"C1 control", "\xc2\x85", R"("\u0085")"},
      {"no-break space", "\xc2\xa0", R"("\u00a0")"},
      {"zero width space", "\xe2\x80\x8b", R"("\u200b")"},
      {"byte order mark", "\xef\xbb\xbf", R"("\ufeff")"},
      {"private use plane", "\xf3\xb0\x80\x80", R"("\U000f0000")"},
      {"lone continuation byte", "a\x80z", R"("a\x80z")"},
      {"truncated sequence", "\xe2\x82", R"("\xe2\x82")"},
      {"overlong slash", "\xc0\xaf", R"("\xc0\xaf")"},
      {"encoded surrogate", "\xed\xa0\x80", R"("\xed\xa0\x80")"},
      {"past U+10FFFF", "\xf4\x90\x80\x80", R"("\xf4\x90\x80\x80")"},
      {"soft hyphen", "\xc2\xad", R"("\u00ad")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(text::Quote(c.text), c.want);
  }
}

}  // namespace

// Tests of the quoting of texts in messages.
#include "text/quote.hpp"

#include <algorithm>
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

// Terminal controls become visible; every other byte, including what Quote would escape, stays.
// Within one line the same, with blanks for newlines.
TEST(EscapeControls, WritesTerminalControlsVisibly) {
  // Here want is the result for text that may span lines; the result within one line is derived
  // from it in the loop.
  struct Case {
    const char* name;
    std::string text;
    std::string want;
  };
  const Case cases[] = {
      {"empty", "", ""},
      {"plain", "Public URI path not registered (code: 404)", "Public URI path not registered (code: 404)"},
      {"quotes, backslashes and blanks stay", R"(a "b" \c  d)", R"(a "b" \c  d)"},
      {"newlines stay (blanks within a line)", "\na\n\nb\n", "\na\n\nb\n"},
      {"tab shown", "a\tb\t", R"(a\x09b\x09)"},
      {"controls beside newlines", "a\r\n\tb\x1b\n", "a\\x0d\n\\x09b\\x1b\n"},
      {"printable UTF-8 stays", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80",
       "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
      {"no-break space and soft hyphen stay",
       "a\xc2\xa0"
       "b\xc2\xad"
       "c",
       "a\xc2\xa0"
       "b\xc2\xad"
       "c"},
      {"escape sequences", "\x1b]0;owned\x07\x1b[2Jfake", R"(\x1b]0;owned\x07\x1b[2Jfake)"},
      {"backspace and carriage return", "real\b\b\b\bfake\rother", R"(real\x08\x08\x08\x08fake\x0dother)"},
      {"every other C0 control", std::string("\x00\x01\x0b\x0c\x1f", 5), R"(\x00\x01\x0b\x0c\x1f)"},
      {"DEL", "a\x7f", R"(a\x7f)"},
      {"C1 controls in UTF-8",
       "\xc2\x80\xc2\x85\xc2\x9b"
       "2J\xc2\x9f",
       R"(\u0080\u0085\u009b2J\u009f)"},
      {"C1 bytes outside UTF-8",
       "\x9b"
       "2J\x80z",
       R"(\x9b2J\x80z)"},
      {"cut sequence before a C1 byte", "\xe2\x9b", "\xe2\\x9b"},
      {"other bytes outside UTF-8 stay", "caf\xe9 \xa0\xff", "caf\xe9 \xa0\xff"},
      {"U+009B's neighbour stays", "\xc2\xa1", "\xc2\xa1"},
      // NOLINTBEGIN(misc-misleading-bidirectional): texts left reordered are what these cases escape
      {"bidirectional embeddings and overrides", "\xe2\x80\xaa\xe2\x80\xab\xe2\x80\xac\xe2\x80\xad\xe2\x80\xae",
       R"(\u202a\u202b\u202c\u202d\u202e)"},
      {"a name reversed by U+202E", "evil\xe2\x80\xaexslx.exe", R"(evil\u202exslx.exe)"},
      {"bidirectional isolates", "\xe2\x81\xa6\xe2\x81\xa7\xe2\x81\xa8\xe2\x81\xa9", R"(\u2066\u2067\u2068\u2069)"},
      // NOLINTEND(misc-misleading-bidirectional)
      {"invisible marks and spaces",
       "a\xe2\x80\x8b"
       "b\xe2\x80\x8c"
       "c\xe2\x80\x8d"
       "d\xe2\x80\x8e"
       "e\xe2\x80\x8f"
       "f",
       R"(a\u200bb\u200cc\u200dd\u200ee\u200ff)"},
      {"Arabic letter mark", "\xd8\x9c", R"(\u061c)"},
      {"byte order mark", "\xef\xbb\xbfx", R"(\ufeffx)"},
      {"their neighbours stay",
       "\xd8\x9b\xd8\x9d\xe2\x80\x8a\xe2\x80\x90\xe2\x80\xa9\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa\xef\xbb\xbe\xef\xbc\x80",
       "\xd8\x9b\xd8\x9d\xe2\x80\x8a\xe2\x80\x90\xe2\x80\xa9\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa\xef\xbb\xbe\xef\xbc\x80"},
      {"U+202E's bytes outside UTF-8 stay", "\xe2\x80", "\xe2\\x80"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(text::EscapeControls(c.text), c.want);
    std::string in_line = c.want;
    // Escaped controls are already visible characters in want, so the newlines left in it are real
    // ones. "\na\n\nb\n" becomes " a  b ", one blank for each newline, with no runs merged.
    std::ranges::replace(in_line, '\n', ' ');
    EXPECT_EQ(text::EscapeControlsInLine(c.text), in_line);
  }
}

}  // namespace

// Tests of the SpreadsheetML text rules: escaping, blank preservation, _xHHHH_ and numbers.
#include <gtest/gtest.h>

#include <optional>

#include "support/unescape_text.hpp"
#include "workbook/xml_text.hpp"

namespace workbook {
namespace {

// Runs tables of named inputs through the functions that append text, t elements and numbers to a
// string, and compares the exact bytes they produce. The first tests pin the stored form directly;
// a later one sends it back through UnescapeText from the test support code and expects the input
// again. That helper and its UTF-8 encoder are tested here too, since the round trip is only as
// good as the reader. Strings are fresh for each case, so no result leaks into the next.
TEST(XmlText, AppendText) {
  struct Case {
    const char* name;
    std::string text;
    std::string want;
  };
  // An underscore is escaped as _x005F_ only where it would otherwise begin a readable escape in
  // the output. That depends on what is written next: in "_x0041\r" the carriage return becomes
  // _x000D_, whose first underscore would complete _x0041_ and read back as "A". Before a plain
  // letter, tab or line end the head stays as it is. Inputs holding a nul pass their length,
  // because construction from a bare literal stops at the nul.
  const Case cases[] = {
      {"plain", "web_vs_443", "web_vs_443"},
      {"markup", "a & b < c > d", "a &amp; b &lt; c &gt; d"},
      {"quote stays in text", "say \"hi\"", "say \"hi\""},
      {"tab and line end stay", "a\tb\nc", "a\tb\nc"},
      {"carriage return", "a\rb", "a_x000D_b"},
      {"nul", std::string("a\0b", 3), "a_x0000_b"},
      {"controls", "\x01\x08\x0B\x0C\x0E\x1F", "_x0001__x0008__x000B__x000C__x000E__x001F_"},
      {"U+FFFE and U+FFFF", "\xEF\xBF\xBE\xEF\xBF\xBF", "_xFFFE__xFFFF_"},
      {"other EF sequences stay", "\xEF\xBF\xBD\xEF\xBB\xBF", "\xEF\xBF\xBD\xEF\xBB\xBF"},
      {"literal escape", "_x0041_", "_x005F_x0041_"},
      {"literal escape lower-case hex", "_x00af_", "_x005F_x00af_"},
      {"not an escape: short", "_x004_", "_x004_"},
      {"not an escape: no closing underscore", "_x00411", "_x00411"},
      {"not an escape: not hex", "_x00G1_", "_x00G1_"},
      {"underscores", "pool_a_b", "pool_a_b"},
      {"two escapes in a row", "_x0041__x0042_", "_x005F_x0041__x005F_x0042_"},
      {"UTF-8 passes", "Grüße 東京", "Grüße 東京"},
      {"literal head before a carriage return", "_x0041\r", "_x005F_x0041_x000D_"},
      {"literal head before a control", "_x0041\x01z", "_x005F_x0041_x0001_z"},
      {"literal head before nul", std::string("_x0041\0", 7), "_x005F_x0041_x0000_"},
      {"literal head before U+FFFE", "_x0041\xEF\xBF\xBE", "_x005F_x0041_xFFFE_"},
      {"literal head before a literal escape", "_x0041_x0042_", "_x005F_x0041_x005F_x0042_"},
      {"literal head before a literal head and a control", "_x0041_x0042\r", "_x005F_x0041_x005F_x0042_x000D_"},
      {"literal head at the end", "_x0041", "_x0041"},
      {"literal head before a letter", "_x0041z", "_x0041z"},
      {"literal head before a line end", "_x0041\n", "_x0041\n"},
      {"literal head before a tab", "_x0041\t", "_x0041\t"},
      {"literal head before markup", "_x0041&", "_x0041&amp;"},
      {"short head before a control", "_x004\r", "_x004_x000D_"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string out;
    AppendText(out, c.text);
    EXPECT_EQ(out, c.want);
  }
}

TEST(XmlText, AppendTElement) {
  struct Case {
    const char* name;
    std::string text;
    std::string want;
  };
  // A blank at either end brings in xml:space, which tells XML readers that the whitespace
  // matters; inner blanks alone do not.
  const Case cases[] = {
      {"plain", "abc", "<t>abc</t>"},
      {"empty", "", "<t></t>"},
      {"leading space", " abc", "<t xml:space=\"preserve\"> abc</t>"},
      {"trailing space", "abc ", "<t xml:space=\"preserve\">abc </t>"},
      {"leading tab", "\tabc", "<t xml:space=\"preserve\">\tabc</t>"},
      {"trailing line end", "abc\n", "<t xml:space=\"preserve\">abc\n</t>"},
      {"inner blanks only", "a b\tc", "<t>a b\tc</t>"},
      {"only a blank", " ", "<t xml:space=\"preserve\"> </t>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string out;
    AppendTElement(out, c.text);
    EXPECT_EQ(out, c.want);
  }
}

// The undo below is the tests' own: its UTF-8 encoding, then its decoding of what a writer stores.
TEST(XmlText, TheTestsUndoEncodesUtf8) {
  struct Case {
    char32_t code;
    std::string want;
  };
  // The codes sit on both sides of each change in encoded length: 0x7F and 0x80, 0x7FF and 0x800,
  // 0xFFFE and 0x10000, up to the last code point. For 0xE9, the top bits give 0xC0 + 3 = C3 and
  // the low six give 0x80 + 0x29 = A9.
  const Case cases[] = {
      {0x41, "A"},
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {0xE9, "\xC3\xA9"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {0xFFFE, "\xEF\xBF\xBE"},
      {0x10000, "\xF0\x90\x80\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    // Starting from "x" shows that the encoder appends and keeps what is already there.
    std::string out = "x";
    testing_support::AppendUtf8(out, c.code);
    EXPECT_EQ(out, "x" + c.want);
  }
}

TEST(XmlText, UnescapeTextUndoesAppendText) {
  struct Case {
    const char* name;
    std::string text;
  };
  // In the row of three heads, escaping the final control makes the third head an escape, whose
  // underscore then closes the second, and so on back to the first. Looking one character ahead is
  // not enough to see this.
  const Case cases[] = {
      {"controls", std::string("a\0\x01\x1F\rz", 6)},
      {"markup", "<a href=\"x\">&amp;</a>"},
      {"blanks", " a\tb\nc "},
      {"literal escape", "_x0041_"},
      {"literal escaped escape", "_x005F_x0041_"},
      {"literal head before a carriage return", "_x0041\r"},
      {"literal head before a control", "_x0041\x01"},
      {"literal head before U+FFFF", "_x0041\xEF\xBF\xBF"},
      {"literal heads in a row before a control", "_x0041_x0042_x0043\x02"},
      {"underscores before a literal head", "__x0041\r"},
      {"U+FFFF", "x\xEF\xBF\xBFy"},
      {"plain", "10.0.0.1:80 10.0.0.2:80"},
      {"underscore at the end", "abc_"},
      {"bytes that are not UTF-8", "\xFF\xC3_x00E9\x80"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string stored;
    AppendText(stored, c.text);
    std::string read;
    // A refusal ends the whole test here, so a half-filled string is never compared.
    ASSERT_TRUE(testing_support::UnescapeText(stored, read)) << stored;
    EXPECT_EQ(read, c.text) << stored;
  }
}

TEST(XmlText, TheTestsUndo) {
  struct Case {
    const char* name;
    std::string stored;
    std::optional<std::string> want;  // nullopt: refused
  };
  // Decoding is a single pass: _x005F_x0041_ gives _x0041_, not "A". References outside the
  // accepted set are refused even when they are valid XML, so a writer that began to emit them
  // would fail the round trip.
  const Case cases[] = {
      {"entities an XML writer uses", "&amp;&lt;&gt;&quot;&#9;&#10;", "&<>\"\t\n"},
      {"escapes", "_x0041__x000D_", "A\r"},
      {"escaped underscore", "_x005F_x0041_", "_x0041_"},
      {"lower-case hex", "_x000d_", "\r"},
      {"two bytes", "_x00E9_", "\xC3\xA9"},
      {"three bytes", "_x6771_", "\xE6\x9D\xB1"},
      {"not an escape", "_xZZZZ_", "_xZZZZ_"},
      {"apostrophe entity", "&apos;", std::nullopt},
      {"decimal reference", "&#65;", std::nullopt},
      {"hex reference", "&#x41;", std::nullopt},
      {"named entity", "&nbsp;", std::nullopt},
      {"bare ampersand", "a & b", std::nullopt},
      {"ampersand at the end", "a&", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string read;
    const bool ok = testing_support::UnescapeText(c.stored, read);
    EXPECT_EQ(ok, c.want.has_value());
    // Both conditions are needed, as the check above does not stop the test and an empty optional
    // must not be dereferenced.
    if (ok && c.want) {
      EXPECT_EQ(read, *c.want);
    }
  }
}

TEST(XmlText, AppendNumber) {
  struct Case {
    std::uint64_t n;
    const char* want;
  };
  // The last two values are the 32-bit and 64-bit unsigned maxima; a detour through a narrower
  // type or a double would change the largest one.
  const Case cases[] = {{0, "0"},
                        {7, "7"},
                        {1048576, "1048576"},
                        {4294967295u, "4294967295"},
                        {18446744073709551615u, "18446744073709551615"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    std::string out = "<v>";
    AppendNumber(out, c.n);
    EXPECT_EQ(out, std::string("<v>") + c.want);
  }
}

}  // namespace
}  // namespace workbook

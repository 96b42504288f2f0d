// Tests of the shared-string table: one entry per text, and the XML written.
#include "workbook/shared_strings.hpp"

#include <gtest/gtest.h>

#include <string>

namespace workbook {
namespace {

const std::string kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
const std::string kHead = "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" ";

// Indexes are handed out in the order texts are first seen, and a repeated text gets its old index
// back. The empty text is an entry like any other: it takes index 2.
TEST(SharedStrings, InternKeepsOneEntryPerText) {
  SharedStrings table;
  EXPECT_EQ(table.Intern("tcp"), 0u);
  EXPECT_EQ(table.Intern("udp"), 1u);
  EXPECT_EQ(table.Intern("tcp"), 0u);
  EXPECT_EQ(table.Intern(""), 2u);
  EXPECT_EQ(table.size(), 3u);
  EXPECT_EQ(table.Text(1), "udp");
  // Indexes 0 to 2 are taken, so "vs0" gets 3 and "vs1234" gets 1237.
  for (int i = 0; i < 5000; ++i) EXPECT_EQ(table.Intern("vs" + std::to_string(i)), static_cast<std::uint32_t>(i + 3));
  EXPECT_EQ(table.Intern("vs1234"), 1237u);
  EXPECT_EQ(table.Text(4), "vs1");
}

TEST(SharedStrings, Write) {
  SharedStrings table;
  for (const char* text : {"tcp", " lead", "a & b <c>", "_x0041_", "cr\r", "tab\tinside", "", "caf\xC3\xA9"}) {
    table.Intern(text);
  }
  // The count of 11 is the argument given to Write, while uniqueCount is the table's own 8
  // entries. Blanks at either end, a trailing carriage return included, bring
  // xml:space="preserve"; the tab inside a text does not. The text "_x0041_" gets its first
  // underscore escaped, or a reader would turn it into "A".
  const std::string want = kDecl + kHead +
                           "count=\"11\" uniqueCount=\"8\">"
                           "<si><t>tcp</t></si>"
                           "<si><t xml:space=\"preserve\"> lead</t></si>"
                           "<si><t>a &amp; b &lt;c&gt;</t></si>"
                           "<si><t>_x005F_x0041_</t></si>"
                           "<si><t xml:space=\"preserve\">cr_x000D_</t></si>"
                           "<si><t>tab\tinside</t></si>"
                           "<si><t></t></si>"
                           "<si><t>caf\xC3\xA9</t></si>"
                           "</sst>";
  std::string xml;
  table.Write(xml, 11);
  EXPECT_EQ(xml, want);
}

}  // namespace
}  // namespace workbook

// Tests of the shared-string table: one entry per text, the XML written, read back whole, and
// every other text refused with the part's name.
#include "workbook/shared_strings.hpp"

#include <gtest/gtest.h>

#include <string>

namespace workbook {
namespace {

const std::string kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
const std::string kHead = "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" ";

TEST(SharedStrings, InternKeepsOneEntryPerText) {
  SharedStrings table;
  EXPECT_EQ(table.Intern("tcp"), 0u);
  EXPECT_EQ(table.Intern("udp"), 1u);
  EXPECT_EQ(table.Intern("tcp"), 0u);
  EXPECT_EQ(table.Intern(""), 2u);
  EXPECT_EQ(table.size(), 3u);
  EXPECT_EQ(table.Text(1), "udp");
  for (int i = 0; i < 5000; ++i) EXPECT_EQ(table.Intern("vs" + std::to_string(i)), static_cast<std::uint32_t>(i + 3));
  EXPECT_EQ(table.Intern("vs1234"), 1237u);
  EXPECT_EQ(table.Text(4), "vs1");
}

TEST(SharedStrings, WriteAndReadBack) {
  SharedStrings table;
  for (const char* text : {"tcp", " lead", "a & b <c>", "_x0041_", "cr\r", "tab\tinside", "", "caf\xC3\xA9"}) {
    table.Intern(text);
  }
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

  auto read = SharedStrings::Read(xml, 11);
  ASSERT_TRUE(read.has_value()) << read.error().text;
  ASSERT_EQ(read->size(), 8u);
  EXPECT_EQ(read->Text(2), "a & b <c>");
  EXPECT_EQ(read->Text(4), "cr\r");
  EXPECT_EQ(read->Intern("_x0041_"), 3u);  // texts read are found again
  EXPECT_EQ(read->Intern("new"), 8u);
}

TEST(SharedStrings, ReadRefusesWhatWeDoNotWrite) {
  const auto table = [](const std::string& items, int count = 1) {
    return kDecl + kHead + "count=\"" + std::to_string(count) + "\" uniqueCount=\"1\">" + items + "</sst>";
  };
  struct Case {
    const char* name;
    std::string xml;
    std::string want;
  };
  const Case cases[] = {
      {"count of another number of cells", table("<si><t>a</t></si>", 2),
       "xl/sharedStrings.xml: unexpected content at offset 134"},
      {"empty table", kDecl + kHead + "count=\"1\" uniqueCount=\"0\"></sst>",
       "xl/sharedStrings.xml: unexpected content at offset 151"},
      {"fewer strings than counted", table(""), "xl/sharedStrings.xml: unexpected content at offset 153"},
      {"more strings than counted", table("<si><t>a</t></si><si><t>b</t></si>"),
       "xl/sharedStrings.xml: unexpected content at offset 170"},
      {"rich text", table("<si><r><t>a</t></r></si>"), "xl/sharedStrings.xml: unexpected content at offset 153"},
      {"phonetic hint", table("<si><t>a</t><rPh sb=\"0\" eb=\"1\"><t>A</t></rPh></si>"),
       "xl/sharedStrings.xml: unexpected content at offset 161"},
      {"an empty t element", table("<si><t/></si>"), "xl/sharedStrings.xml: unexpected content at offset 153"},
      {"blanks without preserve", table("<si><t> a</t></si>"),
       "xl/sharedStrings.xml: unexpected content at offset 160"},
      {"preserve without blanks", table("<si><t xml:space=\"preserve\">a</t></si>"),
       "xl/sharedStrings.xml: unexpected content at offset 181"},
      {"numeric character reference", table("<si><t>&#65;</t></si>"),
       "xl/sharedStrings.xml: unexpected content at offset 160"},
      {"escape we write as text", table("<si><t>_x0009_</t></si>"),
       "xl/sharedStrings.xml: unexpected content at offset 160"},
      {"unescaped literal escape", table("<si><t>_x0041_</t></si>"),
       "xl/sharedStrings.xml: unexpected content at offset 160"},
      {"raw carriage return", table("<si><t>a\rb</t></si>"), "xl/sharedStrings.xml: unexpected content at offset 160"},
      {"raw greater-than", table("<si><t>a>b</t></si>"), "xl/sharedStrings.xml: unexpected content at offset 160"},
      {"not UTF-8", table("<si><t>caf\xE9</t></si>"), "xl/sharedStrings.xml: string 0 is not valid UTF-8"},
      {"escaped surrogate", table("<si><t>_xD800_</t></si>"), "xl/sharedStrings.xml: unexpected content at offset 160"},
      {"longer than a cell holds", table("<si><t>" + std::string(32768, 'x') + "</t></si>"),
       "xl/sharedStrings.xml: unexpected content at offset 160"},
      {"a text twice", kDecl + kHead + "count=\"1\" uniqueCount=\"2\"><si><t>a</t></si><si><t>a</t></si></sst>",
       "xl/sharedStrings.xml: string 1 repeats string 0"},
      {"ends with \"<\"", kDecl + kHead + "count=\"1\" uniqueCount=\"1\"><",
       "xl/sharedStrings.xml: unexpected content at offset 153"},
      {"ends inside a text", kDecl + kHead + "count=\"1\" uniqueCount=\"1\"><si><t>abc",
       "xl/sharedStrings.xml: unexpected content at offset 160"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto read = SharedStrings::Read(c.xml, 1);
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error().text, c.want);
  }
}

}  // namespace
}  // namespace workbook

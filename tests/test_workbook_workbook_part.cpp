// Tests of the workbook part: sheets, active tab and filter names written, read back, and refused.
#include "workbook/workbook_part.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace workbook {
namespace {

const std::string kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
const std::string kHead =
    "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">";

TEST(WorkbookPart, Write) {
  struct Case {
    const char* name;
    std::vector<SheetEntry> sheets;
    int active;
    std::string want;
  };
  const Case cases[] = {
      {"one sheet", {{"Sheet1", ""}}, 0,
       kDecl + kHead +
       "<bookViews><workbookView/></bookViews>"
       "<sheets><sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId2\"/></sheets>"
       "</workbook>"},
      {"filter on the second, active sheet", {{"Sheet1", ""}, {"Bob's & Co", "B1:C3"}}, 1,
       kDecl + kHead +
       "<bookViews><workbookView activeTab=\"1\"/></bookViews>"
       "<sheets>"
         "<sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId2\"/>"
         "<sheet name=\"Bob's &amp; Co\" sheetId=\"2\" r:id=\"rId3\"/>"
       "</sheets>"
       "<definedNames>"
         "<definedName name=\"_xlnm._FilterDatabase\" localSheetId=\"1\" hidden=\"1\">'Bob''s &amp; Co'!$B$1:$C$3</definedName>"
       "</definedNames>"
       "</workbook>"},
      {"one-cell filter", {{"Sheet1", "A1"}}, 0,
       kDecl + kHead +
       "<bookViews><workbookView/></bookViews>"
       "<sheets><sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId2\"/></sheets>"
       "<definedNames>"
         "<definedName name=\"_xlnm._FilterDatabase\" localSheetId=\"0\" hidden=\"1\">'Sheet1'!$A$1</definedName>"
       "</definedNames>"
       "</workbook>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string xml = WriteWorkbookPart(c.sheets, c.active);
    EXPECT_EQ(xml, c.want);
    auto read = ReadWorkbookPart(xml);
    ASSERT_TRUE(read.has_value()) << read.error().text;
    EXPECT_EQ(read->active, c.active);
    ASSERT_EQ(read->names.size(), c.sheets.size());
    for (std::size_t i = 0; i < c.sheets.size(); ++i) EXPECT_EQ(read->names[i], c.sheets[i].name);
  }
}

TEST(WorkbookPart, ReadRefusesWhatWeDoNotWrite) {
  const std::string views = "<bookViews><workbookView/></bookViews>";
  const std::string sheet1 = "<sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId2\"/>";
  struct Case {
    const char* name;
    std::string xml;
    std::string want;
  };
  const Case cases[] = {
      {"no sheets", kDecl + kHead + views + "<sheets></sheets></workbook>",
       "xl/workbook.xml: unexpected content at offset 256"},
      {"sheet ids out of order", kDecl + kHead + views + "<sheets><sheet name=\"A\" sheetId=\"2\" r:id=\"rId2\"/></sheets></workbook>",
       "xl/workbook.xml: unexpected content at offset 270"},
      {"active tab 0 written out", kDecl + kHead + "<bookViews><workbookView activeTab=\"0\"/></bookViews><sheets>" + sheet1 + "</sheets></workbook>",
       "xl/workbook.xml: unexpected content at offset 247"},
      {"active tab past the last sheet", kDecl + kHead + "<bookViews><workbookView activeTab=\"1\"/></bookViews><sheets>" + sheet1 + "</sheets></workbook>",
       "xl/workbook.xml: active tab 1 past the last sheet"},
      {"a name twice", kDecl + kHead + views + "<sheets>" + sheet1 + "<sheet name=\"SHEET1\" sheetId=\"2\" r:id=\"rId3\"/></sheets></workbook>",
       "xl/workbook.xml: sheet name SHEET1 repeats"},
      {"an entity we do not write", kDecl + kHead + views + "<sheets><sheet name=\"a&apos;b\" sheetId=\"1\" r:id=\"rId2\"/></sheets></workbook>",
       "xl/workbook.xml: unexpected content at offset 277"},
      {"a file version", kDecl + kHead + "<fileVersion appName=\"xl\"/>" + views, "xl/workbook.xml: unexpected content at offset 56"},
      {"ends with \"<\"", kDecl + kHead + views + "<sheets><", "xl/workbook.xml: unexpected content at offset 256"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto read = ReadWorkbookPart(c.xml);
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error().text, c.want);
  }
}

}  // namespace
}  // namespace workbook

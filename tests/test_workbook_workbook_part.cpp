// Tests of the workbook part: the one sheet and its filter's name, as written. Reading it back is
// comparing it with this text (test_workbook_workbook.cpp refuses every other).
#include "workbook/workbook_part.hpp"

#include <gtest/gtest.h>

#include <string>

namespace workbook {
namespace {

const std::string kWorkbookDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
// The r namespace is declared because the sheet element uses it for its r:id.
const std::string kWorkbookHead =
    "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">";

TEST(WorkbookPart, Write) {
  struct Case {
    const char* name;
    // Without a value the workbook part has no definedNames element at all, rather than an empty
    // one.
    std::optional<CellRange> auto_filter;
    std::string want;
  };
  // The range {1, 2, 3, 28} is row 1, column 2 to row 3, column 28, so it becomes $B$1:$AB$3, with
  // column 28 as AB. A range of one cell is written as that cell alone, $A$1, without a colon.
  const Case cases[] = {
      {"no filter", std::nullopt,
       kWorkbookDecl + kWorkbookHead +
           "<bookViews><workbookView/></bookViews>"
           "<sheets><sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId2\"/></sheets>"
           "</workbook>"},
      {"filter", CellRange{1, 2, 3, 28},
       kWorkbookDecl + kWorkbookHead +
           "<bookViews><workbookView/></bookViews>"
           "<sheets><sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId2\"/></sheets>"
           "<definedNames>"
           "<definedName name=\"_xlnm._FilterDatabase\" localSheetId=\"0\" hidden=\"1\">'Sheet1'!$B$1:$AB$3</definedName>"
           "</definedNames>"
           "</workbook>"},
      {"one-cell filter", CellRange{1, 1, 1, 1},
       kWorkbookDecl + kWorkbookHead +
           "<bookViews><workbookView/></bookViews>"
           "<sheets><sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId2\"/></sheets>"
           "<definedNames>"
           "<definedName name=\"_xlnm._FilterDatabase\" localSheetId=\"0\" hidden=\"1\">'Sheet1'!$A$1</definedName>"
           "</definedNames>"
           "</workbook>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The whole text is compared, so the order of elements and attributes is fixed here, and a
    // change in the writer needs the same change in these texts.
    EXPECT_EQ(WriteWorkbookPart(c.auto_filter), c.want);
  }
}

}  // namespace
}  // namespace workbook

// Tests of the worksheet part: its cells and layout, and the XML written for them.
#include "workbook/worksheet.hpp"

#include <gtest/gtest.h>

#include <string>

#include "support/texts.hpp"

namespace workbook {
namespace {

const std::string kSheetDecl(testing_support::kXmlDeclaration);
const std::string kSheetHead =
    "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">";
const std::string kMargins =
    "<pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" footer=\"0.3\"/>";

// A sheet as the inventory has it: header row bold and frozen, filtered, two widths, two data rows.
Worksheet Inventory() {
  Worksheet sheet;
  // The third argument is an index into the shared strings, not a text, and comes out as the
  // cell's v element. The worksheet needs no table for this, so the tests can use plain numbers.
  sheet.SetCell(1, 1, 0);
  sheet.SetCell(1, 2, 1);
  sheet.SetCell(2, 1, 2);
  sheet.SetCell(2, 2, 3);
  // Cell B3 uses index 2 again, as A2 does, and A3 stays empty, so row 3 is written with B3 only.
  sheet.SetCell(3, 2, 2);
  // There are three widths for two columns of cells: column C gets its col element without having
  // a cell, and the dimension stays A1:B3.
  const SheetLayout layout{1, CellRange{1, 1, 3, 2}, {12, 20, 35.5}, {1}};
  // The check is a static function apart from ApplyLayout, so it runs first, before the sheet is
  // touched.
  EXPECT_TRUE(Worksheet::CheckLayout(layout).has_value());
  sheet.ApplyLayout(layout);
  return sheet;
}

// This constant is built from the ones above, and constants of one file are initialized in the
// order they are defined, so it must stay below them.
const std::string kInventoryXml = kSheetDecl + kSheetHead +
                                  "<dimension ref=\"A1:B3\"/>"
                                  "<sheetViews>"
                                  "<sheetView workbookViewId=\"0\" tabSelected=\"1\">"
                                  "<pane ySplit=\"1\" topLeftCell=\"A2\" activePane=\"bottomLeft\" state=\"frozen\"/>"
                                  "<selection pane=\"bottomLeft\" activeCell=\"A2\" sqref=\"A2\"/>"
                                  "</sheetView>"
                                  "</sheetViews>"
                                  "<sheetFormatPr defaultRowHeight=\"15\"/>"
                                  "<cols>"
                                  "<col min=\"1\" max=\"1\" width=\"12\" customWidth=\"1\"/>"
                                  "<col min=\"2\" max=\"2\" width=\"20\" customWidth=\"1\"/>"
                                  "<col min=\"3\" max=\"3\" width=\"35.5\" customWidth=\"1\"/>"
                                  "</cols>"
                                  "<sheetData>"
                                  "<row r=\"1\" s=\"1\" customFormat=\"1\">"
                                  "<c r=\"A1\" s=\"1\" t=\"s\"><v>0</v></c>"
                                  "<c r=\"B1\" s=\"1\" t=\"s\"><v>1</v></c>"
                                  "</row>"
                                  "<row r=\"2\">"
                                  "<c r=\"A2\" t=\"s\"><v>2</v></c>"
                                  "<c r=\"B2\" t=\"s\"><v>3</v></c>"
                                  "</row>"
                                  "<row r=\"3\">"
                                  "<c r=\"B3\" t=\"s\"><v>2</v></c>"
                                  "</row>"
                                  "</sheetData>"
                                  "<autoFilter ref=\"A1:B3\"/>" +
                                  kMargins + "</worksheet>";

// kInventoryXml with `from` replaced by `to`; `from` must occur in it.
std::string Changed(const std::string& from, const std::string& to) {
  std::string xml = kInventoryXml;
  // Only the first place where the text occurs is replaced, so the text passed in should be long
  // enough to occur once.
  const std::size_t at = xml.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  // Replacing at npos would throw, so when the text is not found the failure is recorded and the
  // XML returned unchanged.
  if (at != std::string::npos) xml.replace(at, from.size(), to);
  return xml;
}

TEST(Worksheet, Write) {
  struct Case {
    const char* name;
    Worksheet sheet;
    std::string want;
  };
  Worksheet one_cell;
  // Row 7, column 28 is AB7, and for a single cell the dimension is that cell and not a range.
  one_cell.SetCell(7, 28, 5);
  Worksheet bold_before_cells;
  // Row 2 is made bold while the sheet is still empty, so the row must remember its style for
  // cells that come later.
  bold_before_cells.ApplyLayout({0, std::nullopt, {}, {2}});
  bold_before_cells.SetCell(2, 3, 0);
  // Row 1 is written after row 2 but must come first in the XML, and it is not bold.
  bold_before_cells.SetCell(1, 1, 1);
  Worksheet unfrozen = Inventory();
  // A second layout replaces the frozen rows, the filter and all the widths, so the third width
  // disappears too. Bold rows only add up: an empty list does not take the bold from row 1.
  unfrozen.ApplyLayout({0, std::nullopt, {10, 7}, {}});
  Worksheet one_cell_filter = Inventory();
  // The bold list is empty here as well, but row 1 keeps its style, so the XML differs from the
  // inventory in the filter alone.
  one_cell_filter.ApplyLayout({1, CellRange{2, 2, 2, 2}, {12, 20, 35.5}, {}});
  // An empty sheet still has a dimension, A1, and a self-closed sheetData. The cols element, the
  // pane and the autoFilter are left out when there is nothing to put in them.
  const Case cases[] = {
      {"empty", Worksheet(),
       kSheetDecl + kSheetHead +
           "<dimension ref=\"A1\"/>"
           "<sheetViews><sheetView workbookViewId=\"0\" tabSelected=\"1\"/></sheetViews>"
           "<sheetFormatPr defaultRowHeight=\"15\"/>"
           "<sheetData/>" +
           kMargins + "</worksheet>"},
      {"one cell", one_cell,
       kSheetDecl + kSheetHead +
           "<dimension ref=\"AB7\"/>"
           "<sheetViews><sheetView workbookViewId=\"0\" tabSelected=\"1\"/></sheetViews>"
           "<sheetFormatPr defaultRowHeight=\"15\"/>"
           "<sheetData>"
           "<row r=\"7\"><c r=\"AB7\" t=\"s\"><v>5</v></c></row>"
           "</sheetData>" +
           kMargins + "</worksheet>"},
      {"cells written into a bold row are bold", bold_before_cells,
       kSheetDecl + kSheetHead +
           "<dimension ref=\"A1:C2\"/>"
           "<sheetViews><sheetView workbookViewId=\"0\" tabSelected=\"1\"/></sheetViews>"
           "<sheetFormatPr defaultRowHeight=\"15\"/>"
           "<sheetData>"
           "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>1</v></c></row>"
           "<row r=\"2\" s=\"1\" customFormat=\"1\"><c r=\"C2\" s=\"1\" t=\"s\"><v>0</v></c></row>"
           "</sheetData>" +
           kMargins + "</worksheet>"},
      {"inventory", Inventory(), kInventoryXml},
      {"filter of one cell", one_cell_filter, Changed("<autoFilter ref=\"A1:B3\"/>", "<autoFilter ref=\"B2\"/>")},
      {"second layout: no pane or filter, the widths replaced, bold kept", unfrozen,
       kSheetDecl + kSheetHead +
           "<dimension ref=\"A1:B3\"/>"
           "<sheetViews><sheetView workbookViewId=\"0\" tabSelected=\"1\"/></sheetViews>"
           "<sheetFormatPr defaultRowHeight=\"15\"/>"
           "<cols>"
           "<col min=\"1\" max=\"1\" width=\"10\" customWidth=\"1\"/>"
           "<col min=\"2\" max=\"2\" width=\"7\" customWidth=\"1\"/>"
           "</cols>"
           "<sheetData>"
           "<row r=\"1\" s=\"1\" customFormat=\"1\">"
           "<c r=\"A1\" s=\"1\" t=\"s\"><v>0</v></c>"
           "<c r=\"B1\" s=\"1\" t=\"s\"><v>1</v></c>"
           "</row>"
           "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>2</v></c><c r=\"B2\" t=\"s\"><v>3</v></c></row>"
           "<row r=\"3\"><c r=\"B3\" t=\"s\"><v>2</v></c></row>"
           "</sheetData>" +
           kMargins + "</worksheet>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string xml;
    // The cases are const, so writing must not change the sheet.
    c.sheet.Write(xml);
    EXPECT_EQ(xml, c.want);
  }
}

TEST(Worksheet, CellsAndLayoutAsSet) {
  Worksheet sheet = Inventory();
  // Two cells in row 1, two in row 2 and one in row 3 make five; the width set for column C does
  // not count as a cell.
  EXPECT_EQ(sheet.CellCount(), 5u);
  // The filter is given back as it was set, which lets the workbook part name the same range.
  EXPECT_EQ(sheet.auto_filter(), (CellRange{1, 1, 3, 2}));
  // A cell written into a bold row after the layout is bold too.
  sheet.SetCell(1, 3, 0);
  std::string xml;
  sheet.Write(xml);
  // The text searched for runs from the start of the row to its end tag, so it also shows that C1
  // comes last and that the row holds nothing more.
  EXPECT_NE(xml.find("<row r=\"1\" s=\"1\" customFormat=\"1\"><c r=\"A1\" s=\"1\" t=\"s\"><v>0</v></c>"
                     "<c r=\"B1\" s=\"1\" t=\"s\"><v>1</v></c><c r=\"C1\" s=\"1\" t=\"s\"><v>0</v></c></row>"),
            std::string::npos)
      << xml;
}

}  // namespace
}  // namespace workbook

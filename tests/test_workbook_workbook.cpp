// Tests of the workbook operations: create, cells, layout, save checks and saving again, each saved
// file read by openpyxl and its parts compared as Python's zipfile unpacks them.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <utility>

#include "support/openpyxl_reader.hpp"
#include "support/package_parts.hpp"
#include "support/paths.hpp"
#include "support/texts.hpp"
#include "support/unescape_text.hpp"
#include "workbook/workbook.hpp"

namespace workbook {
namespace {

using testing_support::MakeTempDir;
using testing_support::PartOf;
using testing_support::ReadWithOpenpyxl;
using testing_support::Text;

// The one text of the shared strings part of the package at `path`, undone as a reader undoes it.
std::string StoredText(const std::filesystem::path& path) {
  const std::string part = PartOf(path, "xl/sharedStrings.xml");
  // The tag is matched without its closing bracket because it may carry an xml:space attribute.
  const std::size_t open = part.find("<si><t");
  // Adding 6 skips "<si><t", so this finds the bracket that ends the start tag, with or without an
  // attribute. A missing tag is caught only below: npos + 6 wraps round to 5, which is still a
  // valid place to search from.
  const std::size_t start = part.find('>', open + 6);
  // The first closing tag is taken, so the result is right only for a workbook with a single
  // shared text.
  const std::size_t end = part.find("</t></si>");
  // Failures come back as marked strings holding the whole part, so the caller's comparison fails
  // and prints what was in the file.
  if (open == std::string::npos || start == std::string::npos || end == std::string::npos) return "<no text>: " + part;
  std::string text;
  if (!testing_support::UnescapeText(part.substr(start + 1, end - start - 1), text)) {
    return "<not unescaped>: " + part;
  }
  return text;
}

testing_support::OpenpyxlView ReadChecked(const std::filesystem::path& path) {
  // Reads a saved file and records a test failure if openpyxl cannot read it or warns about it. As
  // the function returns a value it can't use the ASSERT macros, so after a failed read it hands
  // back an empty view and the caller's own checks go on from there.
  auto view = ReadWithOpenpyxl(path);
  EXPECT_TRUE(view.has_value()) << (view ? "" : view.error().text);
  if (!view) return {};
  // The streamed message is evaluated only when the check fails, so front() is not called on an
  // empty list.
  EXPECT_TRUE(view->warnings.empty()) << view->warnings.front();
  return *view;
}

TEST(Workbook, CreateHasOneEmptyActiveSheet) {
  const Workbook book = Workbook::Create();
  const auto path = MakeTempDir() / "new.xlsx";
  ASSERT_TRUE(book.Save(path).has_value());
  const auto view = ReadChecked(path);
  // A created workbook can be saved without a single cell, and its one sheet is already named,
  // active and selected.
  EXPECT_EQ(view.sheets, std::vector<std::string>{"Sheet1"});
  EXPECT_EQ(view.active, "Sheet1");
  EXPECT_TRUE(view.Sheet("Sheet1").cells.empty());
  EXPECT_TRUE(view.Sheet("Sheet1").tab_selected);
  EXPECT_EQ(PartOf(path, "xl/sharedStrings.xml"), "");  // an empty table is left out
}

TEST(Workbook, SetCellWritesReplacesAndKeepsColumnOrder) {
  // Each write goes to one cell, with rows and columns counted from 1.
  struct Write {
    std::uint32_t row;
    std::uint32_t column;
    std::string text;
  };
  Workbook book = Workbook::Create();
  // The order is deliberately mixed: columns 3, 1, 2 in row 1, then row 3 before row 2. Cell A1 is
  // written twice and B3 gets an empty text, which must still be a cell when read back. Column 27
  // is the first with a two-letter name, AA.
  for (const Write& w : std::vector<Write>{{1, 3, "third"},
                                           {1, 1, "first"},
                                           {1, 2, "second"},
                                           {1, 1, "first again"},
                                           {3, 2, ""},
                                           {2, 27, "far"},
                                           {2, 1, "lower"}}) {
    ASSERT_TRUE(book.SetCell(w.row, w.column, w.text).has_value()) << w.text;
  }

  const auto path = MakeTempDir() / "cells.xlsx";
  ASSERT_TRUE(book.Save(path).has_value());
  const auto view = ReadChecked(path);
  const std::map<std::string, testing_support::OpenpyxlCell> want = {
      {"A1", Text("first again")}, {"B1", Text("second")}, {"C1", Text("third")},
      {"A2", Text("lower")},       {"AA2", Text("far")},   {"B3", Text("")}};
  EXPECT_EQ(view.Sheet("Sheet1").cells, want);
  const std::string sheet = PartOf(path, "xl/worksheets/sheet1.xml");
  // The dimension is the box around all the cells, from A1 to the last row used (3) and the last
  // column used (27, AA), although no cell stands at AA3.
  EXPECT_NE(sheet.find("<dimension ref=\"A1:AA3\"/>"), std::string::npos) << sheet;
  // Shared string indexes follow the order of writing, while cells follow the order of columns:
  // "third" is 0, "first" 1, "second" 2 and "first again" 3. So A1 points at 3, B1 at 2 and C1 at
  // 0. Replacing a cell's text leaves the other indexes as they were.
  EXPECT_NE(sheet.find("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>3</v></c><c r=\"B1\" t=\"s\"><v>2</v></c>"
                       "<c r=\"C1\" t=\"s\"><v>0</v></c></row>"),
            std::string::npos)
      << sheet;
}

TEST(Workbook, SharedStringsAreSharedAndCounted) {
  Workbook book = Workbook::Create();
  ASSERT_TRUE(book.SetCell(1, 1, "tcp").has_value());
  ASSERT_TRUE(book.SetCell(2, 1, "tcp").has_value());
  ASSERT_TRUE(book.SetCell(3, 1, "a & b").has_value());
  const auto path = MakeTempDir() / "sst.xlsx";
  ASSERT_TRUE(book.Save(path).has_value());
  // The count is the number of cells that refer to the table, 3 here, and uniqueCount the number
  // of different texts, 2, as A1 and A2 share "tcp".
  EXPECT_EQ(
      PartOf(path, "xl/sharedStrings.xml"),
      std::string(testing_support::kXmlDeclaration) +
          "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\"3\" uniqueCount=\"2\">"
          "<si><t>tcp</t></si>"
          "<si><t>a &amp; b</t></si>"
          "</sst>");
}

TEST(Workbook, SetCellFailuresChangeNothing) {
  struct Case {
    const char* name;
    std::uint32_t row;
    std::uint32_t column;
    std::string want;
  };
  // Valid rows run from 1 to 1048576 and valid columns from 1 to 16384 (XFD), so the cases stand
  // just outside each end.
  const Case cases[] = {
      {"row 0", 0, 1, "row 0 out of range"},
      {"row past the last", 1048577, 1, "row 1048577 out of range"},
      {"column 0", 1, 0, "column 0 out of range"},
      {"column past XFD", 1, 16385, "column 16385 out of range"},
  };
  const auto dir = MakeTempDir();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a new workbook with one known cell, so anything a refused write left
    // behind would show up next to "kept".
    Workbook book = Workbook::Create();
    ASSERT_TRUE(book.SetCell(1, 1, "kept").has_value());
    auto result = book.SetCell(c.row, c.column, "new");
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().text, c.want);
    // A refused write leaves the workbook usable: it can still be saved. Later cases save over the
    // file of the earlier ones.
    ASSERT_TRUE(book.Save(dir / "failed.xlsx").has_value());
    EXPECT_EQ(ReadChecked(dir / "failed.xlsx").Sheet("Sheet1").cells,
              (std::map<std::string, testing_support::OpenpyxlCell>{{"A1", Text("kept")}}));
  }
  Workbook book = Workbook::Create();
  // The last valid row and column together are accepted, which pins the limits from the inside.
  EXPECT_TRUE(book.SetCell(1048576, 16384, "last cell").has_value());
  ASSERT_TRUE(book.Save(dir / "last.xlsx").has_value());
  // openpyxl would fill the whole sheet up to that cell; the part says it all.
  const std::string sheet = PartOf(dir / "last.xlsx", "xl/worksheets/sheet1.xml");
  // The sheet data holds the one row that has a cell; the 1048575 rows above it are not written.
  EXPECT_NE(sheet.find("<sheetData><row r=\"1048576\"><c r=\"XFD1048576\" t=\"s\"><v>0</v></c></row></sheetData>"),
            std::string::npos)
      << sheet;
}

TEST(Workbook, LongTextIsCutAtACharacterBoundary) {
  struct Case {
    const char* name;
    std::string text;
    // The number of leading bytes of the text that must be kept.
    std::size_t want_bytes;
  };
  // The limit of 32767 counts bytes, not characters. In the third case 32766 letters and a
  // two-byte character make 32767 characters but 32768 bytes; a cut at 32767 would split the last
  // character, so the whole character goes and 32766 bytes stay. In the fourth, 10922 characters
  // of three bytes fill 32766 bytes, and the one byte left over has no room for another.
  const Case cases[] = {
      {"at the limit", std::string(32767, 'a'), 32767},
      {"one past", std::string(32768, 'a'), 32767},
      {"two-byte character across the limit", std::string(32766, 'a') + "\xC3\xA9", 32766},
      {"three-byte characters",
       [] {
         // The loop stops at 40002 bytes, that is 13334 characters, well past the limit and always
         // on a whole character.
         std::string s;
         while (s.size() < 40000) s += "\xE6\x9D\xB1";
         return s;
       }(),
       32766},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Workbook book = Workbook::Create();
    // A text that is too long is no error: the write succeeds and the text is shortened.
    ASSERT_TRUE(book.SetCell(1, 1, c.text).has_value());
    const auto path = MakeTempDir() / "long.xlsx";
    ASSERT_TRUE(book.Save(path).has_value());
    // The expected text is a prefix of the input, so this checks both the place of the cut and
    // that the bytes before it are unchanged.
    EXPECT_EQ(ReadChecked(path).Cell("Sheet1", "A1"), Text(c.text.substr(0, c.want_bytes)));
  }
}

TEST(Workbook, TextsSurviveTheSave) {
  // The two expected texts differ because the readers differ: the shared strings part is undone in
  // full, while openpyxl leaves most escapes standing.
  struct Case {
    const char* name;
    std::string text;
    std::string want;      // as stored, and as the shared strings part gives it back
    std::string openpyxl;  // openpyxl 3.0 undoes the _x005F_ escape only and shows other _xHHHH_ as written
  };
  // The controls text is built with its length of 15 because a NUL inside would end a plain C
  // string after "nul". In the case of the escape head, the carriage return is written as _x000D_,
  // whose first underscore would complete "_x0041" into an escape for "A"; the head must therefore
  // be escaped as well, though the input holds no full escape. For invalid UTF-8, each of the two
  // bad bytes is replaced by U+FFFD, so this is the one case where the stored text differs from
  // the input.
  const Case cases[] = {
      {"markup", "<a href=\"x\">&amp;</a>", "<a href=\"x\">&amp;</a>", "<a href=\"x\">&amp;</a>"},
      {"leading and trailing blanks", "  padded\t", "  padded\t", "  padded\t"},
      {"line ends", "one\ntwo\r\nthree", "one\ntwo\r\nthree", "one\ntwo_x000D_\nthree"},
      {"controls", std::string("nul\0 bell\x07 esc\x1B", 15), std::string("nul\0 bell\x07 esc\x1B", 15),
       "nul_x0000_ bell_x0007_ esc_x001B_"},
      {"literal escape", "_x0041_ and _x000D_", "_x0041_ and _x000D_", "_x0041_ and _x000D_"},
      {"literal escape head before a carriage return", "_x0041\r", "_x0041\r", "_x0041_x000D_"},
      {"U+FFFF", "a\xEF\xBF\xBFz", "a\xEF\xBF\xBFz", "a_xFFFF_z"},
      {"invalid UTF-8", "caf\xE9 \x80", "caf\xEF\xBF\xBD \xEF\xBF\xBD", "caf\xEF\xBF\xBD \xEF\xBF\xBD"},
      {"non-ASCII", "Grüße, 東京 😀", "Grüße, 東京 😀", "Grüße, 東京 😀"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Workbook book = Workbook::Create();
    // The text is the only one in the workbook, as StoredText needs.
    ASSERT_TRUE(book.SetCell(2, 2, c.text).has_value());
    const auto path = MakeTempDir() / "texts.xlsx";
    ASSERT_TRUE(book.Save(path).has_value());
    // This shows that the text is held in the file without loss, whatever openpyxl makes of the
    // escapes.
    EXPECT_EQ(StoredText(path), c.want);
    // The same file must also load in openpyxl without a warning, which raw control characters in
    // the XML would prevent.
    EXPECT_EQ(ReadChecked(path).Cell("Sheet1", "B2"), Text(c.openpyxl));
  }
}

TEST(Workbook, LayoutSurvivesASecondSave) {
  const auto path = MakeTempDir() / "layout.xlsx";
  Workbook book = Workbook::Create();
  ASSERT_TRUE(book.SetCell(1, 1, "A1").has_value());
  ASSERT_TRUE(book.SetCell(1, 2, "B1").has_value());
  ASSERT_TRUE(book.SetCell(1, 3, "C1").has_value());
  ASSERT_TRUE(book.SetCell(2, 1, "value").has_value());
  // The layout's values are, in order, the frozen rows, the filter range, the column widths
  // starting at column A, and the bold rows. A range is first row, first column, last row, last
  // column, so this one is A1:C2.
  ASSERT_TRUE(book.SetLayout({1, CellRange{1, 1, 2, 3}, {20, 15, 35.5}, {1}}).has_value());
  // Cell D1 comes after the layout and lies outside the filter: it must turn bold with its row,
  // yet the filter must stay A1:C2.
  ASSERT_TRUE(book.SetCell(1, 4, "added after").has_value());
  ASSERT_TRUE(book.Save(path).has_value());
  // A cell is added between two saves to the same path, so the second file must hold the old
  // cells, the new one and the layout, each once.
  ASSERT_TRUE(book.SetCell(2, 7, "http tcp").has_value());
  ASSERT_TRUE(book.Save(path).has_value());

  const auto view = ReadChecked(path);
  const auto& sheet = view.Sheet("Sheet1");
  // Freeze panes are named by the first cell that still scrolls, so one frozen row gives A2.
  EXPECT_EQ(sheet.freeze_panes, "A2");
  EXPECT_EQ(sheet.auto_filter, "A1:C2");
  EXPECT_EQ(sheet.column_widths, (std::map<std::string, double>{{"A", 20}, {"B", 15}, {"C", 35.5}}));
  // Bold belongs to row 1 only; A2 and G2 must not appear here.
  EXPECT_EQ(sheet.bold, (std::set<std::string>{"A1", "B1", "C1", "D1"}));
  const std::map<std::string, testing_support::OpenpyxlCell> want = {{"A1", Text("A1")},    {"B1", Text("B1")},
                                                                     {"C1", Text("C1")},    {"D1", Text("added after")},
                                                                     {"A2", Text("value")}, {"G2", Text("http tcp")}};
  EXPECT_EQ(sheet.cells, want);
  const std::string workbook_xml = PartOf(path, "xl/workbook.xml");
  // The filter range is held twice in the package, in the sheet's autoFilter and in this hidden
  // name of the workbook part, and both must give the same cells. The localSheetId counts sheets
  // from 0, unlike the sheetId, which is 1.
  EXPECT_NE(workbook_xml.find("<definedName name=\"_xlnm._FilterDatabase\" localSheetId=\"0\" hidden=\"1\">"
                              "'Sheet1'!$A$1:$C$2</definedName>"),
            std::string::npos)
      << workbook_xml;
}

TEST(Workbook, PartsOfANewWorkbook) {
  Workbook book = Workbook::Create();
  // One cell is enough to reach the special cases: the leading blank needs xml:space, and with
  // nothing in row 1 the dimension is B2 alone.
  ASSERT_TRUE(book.SetCell(2, 2, " x").has_value());
  // Row 1 is bold but has no cells, so it must be written as an empty row element that carries the
  // style. The single width makes one col element, though the filter spans two columns.
  ASSERT_TRUE(book.SetLayout({1, CellRange{1, 1, 2, 2}, {12.5}, {1}}).has_value());
  const auto path = MakeTempDir() / "parts.xlsx";
  ASSERT_TRUE(book.Save(path).has_value());
  const std::string decl(testing_support::kXmlDeclaration);
  struct Case {
    const char* part;
    std::string want;
  };
  // The parts refer to each other, so a change in one often needs a change in another. The sheet's
  // r:id "rId2" must match the worksheet's Id in the workbook relationships; the style index s="1"
  // of the bold row picks the second xf of cellXfs, whose fontId 1 is the bold font; and each part
  // named by a relationship needs its content type. The comparison is byte for byte, so the order
  // of elements and attributes counts too.
  const Case cases[] = {
      {"[Content_Types].xml",
       decl + "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
              "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
              "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
              "<Override PartName=\"/docProps/core.xml\" "
              "ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/>"
              "<Override PartName=\"/docProps/app.xml\" "
              "ContentType=\"application/vnd.openxmlformats-officedocument.extended-properties+xml\"/>"
              "<Override PartName=\"/xl/styles.xml\" "
              "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
              "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
              "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
              "<Override PartName=\"/xl/workbook.xml\" "
              "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
              "<Override PartName=\"/xl/sharedStrings.xml\" "
              "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>"
              "</Types>"},
      {"xl/workbook.xml",
       decl + "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
              "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
              "<bookViews><workbookView/></bookViews>"
              "<sheets><sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId2\"/></sheets>"
              "<definedNames><definedName name=\"_xlnm._FilterDatabase\" localSheetId=\"0\" hidden=\"1\">"
              "'Sheet1'!$A$1:$B$2</definedName></definedNames>"
              "</workbook>"},
      {"xl/_rels/workbook.xml.rels",
       decl + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
              "<Relationship Id=\"rId1\" "
              "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
              "Target=\"styles.xml\"/>"
              "<Relationship Id=\"rId2\" "
              "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
              "Target=\"worksheets/sheet1.xml\"/>"
              "<Relationship Id=\"rId3\" "
              "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" "
              "Target=\"sharedStrings.xml\"/>"
              "</Relationships>"},
      {"xl/worksheets/sheet1.xml",
       decl + "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
              "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
              "<dimension ref=\"B2\"/>"
              "<sheetViews><sheetView workbookViewId=\"0\" tabSelected=\"1\">"
              "<pane ySplit=\"1\" topLeftCell=\"A2\" activePane=\"bottomLeft\" state=\"frozen\"/>"
              "<selection pane=\"bottomLeft\" activeCell=\"A2\" sqref=\"A2\"/>"
              "</sheetView></sheetViews>"
              "<sheetFormatPr defaultRowHeight=\"15\"/>"
              "<cols><col min=\"1\" max=\"1\" width=\"12.5\" customWidth=\"1\"/></cols>"
              "<sheetData>"
              "<row r=\"1\" s=\"1\" customFormat=\"1\"/>"
              "<row r=\"2\"><c r=\"B2\" t=\"s\"><v>0</v></c></row>"
              "</sheetData>"
              "<autoFilter ref=\"A1:B2\"/>"
              "<pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" footer=\"0.3\"/>"
              "</worksheet>"},
      {"xl/sharedStrings.xml",
       decl + "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\"1\" uniqueCount=\"1\">"
              "<si><t xml:space=\"preserve\"> x</t></si>"
              "</sst>"},
      {"xl/styles.xml",
       decl +
           "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
           "<fonts count=\"2\">"
           "<font><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/></font>"
           "<font><b/><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/></font>"
           "</fonts>"
           "<fills count=\"2\">"
           "<fill><patternFill patternType=\"none\"/></fill>"
           "<fill><patternFill patternType=\"gray125\"/></fill>"
           "</fills>"
           "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
           "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
           "<cellXfs count=\"2\">"
           "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
           "<xf numFmtId=\"0\" fontId=\"1\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyFont=\"1\"/>"
           "</cellXfs>"
           "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
           "<dxfs count=\"0\"/>"
           "<tableStyles count=\"0\" defaultTableStyle=\"TableStyleMedium9\" defaultPivotStyle=\"PivotStyleLight16\"/>"
           "</styleSheet>"},
      {"_rels/.rels",
       decl + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
              "<Relationship Id=\"rId1\" "
              "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
              "Target=\"xl/workbook.xml\"/>"
              "<Relationship Id=\"rId2\" "
              "Type=\"http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties\" "
              "Target=\"docProps/core.xml\"/>"
              "<Relationship Id=\"rId3\" "
              "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/extended-properties\" "
              "Target=\"docProps/app.xml\"/>"
              "</Relationships>"},
      {"docProps/app.xml",
       decl + "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\" "
              "xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\">"
              "<Application>ltm-export</Application><DocSecurity>0</DocSecurity><ScaleCrop>false</ScaleCrop>"
              "<LinksUpToDate>false</LinksUpToDate><SharedDoc>false</SharedDoc>"
              "<HyperlinksChanged>false</HyperlinksChanged><AppVersion>1.0000</AppVersion></Properties>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.part);
    EXPECT_EQ(PartOf(path, c.part), c.want);
  }
  // Matching texts don't prove that the parts work together, so openpyxl must also load the whole
  // package without a warning.
  ReadChecked(path);
}

TEST(Workbook, LayoutFailures) {
  struct Case {
    const char* name;
    SheetLayout layout;
    std::string want;
  };
  // Each layout has one bad value and leaves the rest at zero or empty, so the message can come
  // from that value alone. The filter messages name all four bounds, rows first, although the
  // range itself lists row and column in turn: {1, 0, 4, 12} reads as rows 1 to 4, columns 0 to
  // 12. A range must also not end above its start, even when each bound is valid by itself.
  const Case cases[] = {
      {"negative frozen rows", {-1, std::nullopt, {}, {}}, "frozen rows -1 out of range"},
      {"filter to row 0",
       {0, CellRange{1, 1, 0, 12}, {}, {}},
       "invalid auto filter range: rows 1 to 0, columns 1 to 12"},
      {"filter from column 0",
       {0, CellRange{1, 0, 4, 12}, {}, {}},
       "invalid auto filter range: rows 1 to 4, columns 0 to 12"},
      {"filter past XFD",
       {0, CellRange{1, 1, 4, 16385}, {}, {}},
       "invalid auto filter range: rows 1 to 4, columns 1 to 16385"},
      {"filter ending above its start",
       {0, CellRange{4, 1, 1, 12}, {}, {}},
       "invalid auto filter range: rows 4 to 1, columns 1 to 12"},
      {"bad width", {0, std::nullopt, {300}, {}}, "column width out of range"},
      {"bad bold row", {0, std::nullopt, {}, {0}}, "bold row 0 out of range"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Workbook book = Workbook::Create();
    auto result = book.SetLayout(c.layout);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().text, c.want);
  }
}

// The workbook a save wrote stays in memory as saved: whatever happens at the path later, the
// next save writes its cells.
TEST(Workbook, AWorkbookKeptAfterItsSaveIsSavedAgainWhateverHappensAtThePath) {
  const auto dir = MakeTempDir();
  const auto path = dir / "book.xlsx";
  // The lambda checks with EXPECT because an ASSERT returns without a value, which does not
  // compile in a function that returns a Workbook.
  const auto book_with = [](const char* text) {
    Workbook book = Workbook::Create();
    EXPECT_TRUE(book.SetCell(1, 1, text).has_value());
    return book;
  };
  struct Case {
    const char* name;
    // What is done to the path between the first and second save.
    std::function<void()> swap;
  };
  // The first case changes the contents of the same file, the second puts a different file under
  // the same name, and the third leaves no file at all. A workbook that went back to the path for
  // its cells would give "theirs" or fail.
  const Case cases[] = {
      {"another workbook written into the saved file",
       [&] {
         ASSERT_TRUE(book_with("theirs").Save(dir / "theirs.xlsx").has_value());
         // The stream is a temporary, so it is closed and its bytes are written out at the end of
         // this statement, before the second save starts.
         std::ofstream(path, std::ios::binary | std::ios::trunc) << testing_support::ReadFile(dir / "theirs.xlsx");
       }},
      {"another workbook renamed over it",
       [&] {
         ASSERT_TRUE(book_with("theirs").Save(dir / "theirs.xlsx").has_value());
         std::filesystem::rename(dir / "theirs.xlsx", path);
       }},
      {"nothing", [&] { std::filesystem::remove(path); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Workbook book = book_with("ours");
    ASSERT_TRUE(book.Save(path).has_value());
    c.swap();
    // The added cell shows that the workbook can still be changed after the swap, and not only
    // written out again.
    ASSERT_TRUE(book.SetCell(1, 2, "added").has_value());
    ASSERT_TRUE(book.Save(path).has_value());
    // A1 must be "ours": neither the other workbook's cell nor a mixture of the two may come
    // through.
    const std::map<std::string, testing_support::OpenpyxlCell> want = {{"A1", Text("ours")}, {"B1", Text("added")}};
    EXPECT_EQ(ReadChecked(path).Sheet("Sheet1").cells, want);
    // Clearing the path lets the next case begin without a file there; remove_all does not fail if
    // nothing is left to remove.
    std::filesystem::remove_all(path);
  }
}

}  // namespace
}  // namespace workbook

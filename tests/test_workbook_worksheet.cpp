// Tests of reading worksheets made by other programs: every cell kind, row attributes and the
// elements around the rows survive open, a cell write and save; unknown parts stay byte for byte.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "support/openpyxl_reader.hpp"
#include "support/paths.hpp"
#include "workbook/workbook.hpp"
#include "workbook/zip_package.hpp"

namespace workbook {
namespace {

using testing_support::MakeTempDir;
using testing_support::Number;
using testing_support::OpenpyxlCell;
using testing_support::ReadWithOpenpyxl;
using testing_support::Text;

std::map<std::string, std::string> Parts(const std::filesystem::path& path) {
  std::map<std::string, std::string> parts;
  auto entries = ReadPackage(testing_support::ReadFile(path));
  EXPECT_TRUE(entries.has_value()) << entries.error().text;
  if (entries) {
    for (PackageEntry& entry : *entries) parts[entry.name] = std::move(entry.data);
  }
  return parts;
}

void WritePackageFile(const std::filesystem::path& path, const std::vector<std::pair<std::string, std::string>>& parts) {
  std::vector<EntryView> views;
  for (const auto& [name, data] : parts) views.push_back({name, data});
  auto bytes = WritePackage(views, 6);
  ASSERT_TRUE(bytes.has_value()) << bytes.error().text;
  std::ofstream(path, std::ios::binary) << *bytes;
}

constexpr const char* kMakeWorkbook = R"(
import datetime, sys
import openpyxl
from openpyxl.formatting.rule import CellIsRule
from openpyxl.styles import Font, PatternFill
wb = openpyxl.Workbook()
ws = wb.active
ws.title = "Data"
ws["A1"] = "name"
ws["A1"].font = Font(bold=True)
ws["B1"] = 42
ws["C1"] = 3.5
ws["D1"] = True
ws["E1"] = "=B1*2"
ws["F1"] = datetime.datetime(2024, 5, 17, 8, 30)
ws["A2"] = "second row"
ws.merge_cells("A5:C5")
ws.freeze_panes = "B2"
ws.column_dimensions["A"].width = 30
ws.conditional_formatting.add("B1:B10", CellIsRule(operator="greaterThan", formula=["10"],
                                                   fill=PatternFill(bgColor="FFC7CE")))
ws.page_setup.orientation = "landscape"
other = wb.create_sheet("Other")
other["C3"] = "other text"
wb.active = 1
wb.save(sys.argv[1])
)";

TEST(Worksheet, OpenpyxlWorkbookSurvivesOpenWriteSave) {
  const auto dir = MakeTempDir();
  const auto script = dir / "make.py";
  std::ofstream(script) << kMakeWorkbook;
  const auto path = dir / "foreign.xlsx";
  ASSERT_EQ(std::system(("/usr/bin/python3 " + script.string() + " " + path.string()).c_str()), 0);
  auto before = ReadWithOpenpyxl(path);
  ASSERT_TRUE(before.has_value()) << before.error().text;
  const auto parts_before = Parts(path);

  auto book = Workbook::Open(path);
  ASSERT_TRUE(book.has_value()) << book.error().text;
  EXPECT_EQ(book->SheetNames(), (std::vector<std::string>{"Data", "Other"}));
  EXPECT_EQ(book->ActiveSheet(), 1);
  EXPECT_EQ(book->CellText("Data", "A1"), "name");  // an inline string
  EXPECT_EQ(book->CellText("Data", "B1"), std::nullopt);  // a number
  EXPECT_EQ(book->LastRow("Data"), 2);
  ASSERT_TRUE(book->SetCellText("Data", "G2", "http tcp").has_value());
  ASSERT_TRUE(book->SetCellText("Data", "A2", "replaced").has_value());
  ASSERT_TRUE(book->Save(path).has_value());

  auto after = ReadWithOpenpyxl(path);
  ASSERT_TRUE(after.has_value()) << after.error().text;
  EXPECT_TRUE(after->warnings.empty()) << after->warnings.front();
  EXPECT_EQ(after->sheets, before->sheets);
  EXPECT_EQ(after->active, "Other");
  auto want = before->Sheet("Data");
  want.cells["G2"] = Text("http tcp");
  want.cells["A2"] = Text("replaced");
  const auto& got = after->Sheet("Data");
  EXPECT_EQ(got.cells, want.cells);
  EXPECT_EQ(got.cells.at("B1"), Number("42"));
  EXPECT_EQ(got.cells.at("E1"), (OpenpyxlCell{"=B1*2", "f"}));
  EXPECT_EQ(got.bold, want.bold);
  EXPECT_EQ(got.freeze_panes, "B2");
  EXPECT_EQ(got.column_widths, want.column_widths);
  EXPECT_EQ(got.merged, std::vector<std::string>{"A5:C5"});
  EXPECT_EQ(after->Sheet("Other").cells, before->Sheet("Other").cells);

  const auto parts_after = Parts(path);
  EXPECT_EQ(parts_after.at("xl/theme/theme1.xml"), parts_before.at("xl/theme/theme1.xml"));
  EXPECT_EQ(parts_after.at("docProps/core.xml"), parts_before.at("docProps/core.xml"));
  const std::string& sheet = parts_after.at("xl/worksheets/sheet1.xml");
  for (const char* kept : {"<mergeCells count=\"1\"><mergeCell ref=\"A5:C5\"/></mergeCells>",
                           "<conditionalFormatting sqref=\"B1:B10\">", "<pageSetup orientation=\"landscape\"/>",
                           "<c r=\"F1\" s=\"2\" t=\"n\"><v>45429.35416666666</v></c>"}) {
    EXPECT_NE(sheet.find(kept), std::string::npos) << kept << " in " << sheet;
  }
}

// A package as another writer might lay it out: shared strings with runs and escapes, a calculation
// chain, custom XML, rows with attributes, cells without references, and an extension list.
std::vector<std::pair<std::string, std::string>> HandMadePackage() {
  const std::string decl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
  return {
      {"[Content_Types].xml",
       decl + "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
              "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
              "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
              "<Override PartName=\"/xl/workbook.xml\" "
              "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
              "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
              "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
              "<Override PartName=\"/xl/sharedStrings.xml\" "
              "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>"
              "<Override PartName=\"/xl/calcChain.xml\" "
              "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.calcChain+xml\"/>"
              "</Types>"},
      {"_rels/.rels",
       decl + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
              "<Relationship Id=\"rId1\" "
              "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
              "Target=\"xl/workbook.xml\"/></Relationships>"},
      {"xl/workbook.xml",
       decl + "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
              "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
              "<sheets><sheet name=\"Inventory\" sheetId=\"7\" r:id=\"rId3\"/></sheets>"
              "<definedNames><definedName name=\"Hosts\">Inventory!$A$1:$A$3</definedName></definedNames>"
              "</workbook>"},
      {"xl/_rels/workbook.xml.rels",
       decl + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
              "<Relationship Id=\"rId3\" "
              "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
              "Target=\"/xl/worksheets/sheet1.xml\"/>"
              "<Relationship Id=\"rId4\" "
              "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" "
              "Target=\"sharedStrings.xml\"/>"
              "<Relationship Id=\"rId5\" "
              "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/calcChain\" "
              "Target=\"calcChain.xml\"/></Relationships>"},
      {"xl/sharedStrings.xml",
       decl + "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\"4\" uniqueCount=\"4\">"
              "<si><t>plain &amp; simple</t></si>"
              "<si><r><rPr><b/></rPr><t>bold</t></r><r><t xml:space=\"preserve\"> part</t></r></si>"
              "<si><t xml:space=\"preserve\"> tab_x0009_ and _x005F_x0041_</t></si>"
              "<si><t/></si></sst>"},
      {"xl/worksheets/sheet1.xml",
       decl + "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
              "xmlns:x14ac=\"http://schemas.microsoft.com/office/spreadsheetml/2009/9/ac\">"
              "<sheetData>\n"
              "<row r=\"1\" spans=\"1:5\" ht=\"30\" customHeight=\"1\" x14ac:dyDescent=\"0.25\">"
              "<c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c><c t=\"s\"><v>2</v></c>"
              "<c r=\"D1\" t=\"inlineStr\"><is><t>inline &lt;text&gt;</t></is></c>"
              "<c r=\"E1\" t=\"s\"><v>3</v></c></row>\n"
              "<row r=\"3\"><c r=\"A3\"><f>1+1</f><v>2</v></c><c r=\"B3\" s=\"0\" t=\"e\"><v>#N/A</v></c>"
              "<c r=\"C3\" t=\"str\"><f>\"a\"&amp;\"b\"</f><v>ab</v></c></row>\n"
              "</sheetData>"
              "<extLst><ext uri=\"{example}\"><keep>me</keep></ext></extLst>"
              "</worksheet>"},
      {"xl/calcChain.xml",
       decl + "<calcChain xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
              "<c r=\"A3\" i=\"7\"/><c r=\"C3\"/></calcChain>"},
      {"customXml/item1.xml", "<data>kept \x01 as is</data>"},
  };
}

TEST(Worksheet, HandMadePackageSurvives) {
  const auto dir = MakeTempDir();
  const auto path = dir / "hand.xlsx";
  WritePackageFile(path, HandMadePackage());

  auto book = Workbook::Open(path);
  ASSERT_TRUE(book.has_value()) << book.error().text;
  struct Case {
    const char* ref;
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {"A1", "plain & simple"}, {"B1", "bold part"}, {"C1", " tab\t and _x0041_"}, {"D1", "inline <text>"},
      {"E1", ""}, {"A3", std::nullopt}, {"B3", std::nullopt}, {"C3", std::nullopt}, {"A2", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ref);
    EXPECT_EQ(book->CellText("Inventory", c.ref), c.want);
  }
  EXPECT_EQ(book->LastRow("Inventory"), 3);
  ASSERT_TRUE(book->SetCellText("Inventory", "G1", "plain & simple").has_value());
  ASSERT_TRUE(book->Save(path).has_value());

  auto parts = Parts(path);
  EXPECT_EQ(parts.at("customXml/item1.xml"), "<data>kept \x01 as is</data>");
  EXPECT_EQ(parts.count("xl/calcChain.xml"), 1u);  // no formula was overwritten
  const std::string& sheet = parts.at("xl/worksheets/sheet1.xml");
  for (const char* kept :
       {"<row r=\"1\" ht=\"30\" customHeight=\"1\" x14ac:dyDescent=\"0.25\">",
        "<c r=\"C1\" t=\"s\"><v>2</v></c>",
        "<c r=\"D1\" t=\"inlineStr\"><is><t>inline &lt;text&gt;</t></is></c>",
        "<c r=\"G1\" t=\"s\"><v>0</v></c></row>",
        "<row r=\"3\"><c r=\"A3\"><f>1+1</f><v>2</v></c><c r=\"B3\" s=\"0\" t=\"e\"><v>#N/A</v></c>"
        "<c r=\"C3\" t=\"str\"><f>\"a\"&amp;\"b\"</f><v>ab</v></c></row>",
        "<extLst><ext uri=\"{example}\"><keep>me</keep></ext></extLst>", "<dimension ref=\"A1:G3\"/>"}) {
    EXPECT_NE(sheet.find(kept), std::string::npos) << kept << " in " << sheet;
  }
  const std::string& strings = parts.at("xl/sharedStrings.xml");
  EXPECT_NE(strings.find("<si><r><rPr><b/></rPr><t>bold</t></r><r><t xml:space=\"preserve\"> part</t></r></si>"),
            std::string::npos)
      << strings;
  EXPECT_NE(strings.find("count=\"5\" uniqueCount=\"4\""), std::string::npos) << strings;

  auto view = ReadWithOpenpyxl(path);
  ASSERT_TRUE(view.has_value()) << view.error().text;
  EXPECT_EQ(view->Cell("Inventory", "A1"), Text("plain & simple"));
  EXPECT_EQ(view->Cell("Inventory", "G1"), Text("plain & simple"));
  EXPECT_EQ(view->Cell("Inventory", "A3"), (OpenpyxlCell{"=1+1", "f"}));
  EXPECT_EQ(view->Cell("Inventory", "B3"), (OpenpyxlCell{"#N/A", "e"}));

  // Writing over a formula leaves the calculation chain out: Excel rejects a chain naming a plain cell.
  auto again = Workbook::Open(path);
  ASSERT_TRUE(again.has_value()) << again.error().text;
  ASSERT_TRUE(again->SetCellText("Inventory", "A3", "no formula").has_value());
  ASSERT_TRUE(again->Save(path).has_value());
  parts = Parts(path);
  EXPECT_EQ(parts.count("xl/calcChain.xml"), 0u);
  EXPECT_EQ(parts.at("[Content_Types].xml").find("calcChain"), std::string::npos);
  EXPECT_EQ(parts.at("xl/_rels/workbook.xml.rels").find("calcChain"), std::string::npos);
  EXPECT_NE(parts.at("xl/workbook.xml").find("<definedName name=\"Hosts\">Inventory!$A$1:$A$3</definedName>"),
            std::string::npos);
}

TEST(Worksheet, LayoutOnAForeignSheetKeepsValuesAndTypes) {
  auto parts = HandMadePackage();
  for (auto& [name, data] : parts) {
    if (name != "xl/worksheets/sheet1.xml") continue;
    const std::string cols = "<cols><col min=\"1\" max=\"5\" width=\"9\" customWidth=\"1\"/></cols>";
    data.insert(data.find("<sheetData>"), cols);
  }
  const auto path = MakeTempDir() / "layout.xlsx";
  WritePackageFile(path, parts);
  auto book = Workbook::Open(path);
  ASSERT_TRUE(book.has_value()) << book.error().text;
  ASSERT_TRUE(book->SetSheetLayout("Inventory", {1, "A1:E3", {0, 0, 20}, {3}}).has_value());
  ASSERT_TRUE(book->Save(path).has_value());

  const auto saved = Parts(path);
  const std::string& sheet = saved.at("xl/worksheets/sheet1.xml");
  for (const char* want :
       {"<cols><col min=\"1\" max=\"2\" width=\"9\" customWidth=\"1\"/>"
        "<col min=\"3\" max=\"3\" width=\"20\" customWidth=\"1\"/>"
        "<col min=\"4\" max=\"5\" width=\"9\" customWidth=\"1\"/></cols>",
        "<row r=\"3\" s=\"1\" customFormat=\"1\"><c r=\"A3\" s=\"1\"><f>1+1</f><v>2</v></c>"
        "<c r=\"B3\" s=\"1\" t=\"e\"><v>#N/A</v></c><c r=\"C3\" t=\"str\" s=\"1\">",
        "</sheetData><autoFilter ref=\"A1:E3\"/><extLst>"}) {
    EXPECT_NE(sheet.find(want), std::string::npos) << want << " in " << sheet;
  }
  auto view = ReadWithOpenpyxl(path);
  ASSERT_TRUE(view.has_value()) << view.error().text;
  // The package's own made-up extension list is the one thing openpyxl warns about.
  EXPECT_EQ(view->warnings, std::vector<std::string>{"Unknown extension is not supported and will be removed"});
  const auto& got = view->Sheet("Inventory");
  EXPECT_EQ(got.cells.at("A3"), (OpenpyxlCell{"=1+1", "f"}));
  EXPECT_EQ(got.cells.at("B3"), (OpenpyxlCell{"#N/A", "e"}));
  EXPECT_EQ(got.bold, (std::set<std::string>{"A3", "B3", "C3"}));
  EXPECT_EQ(got.freeze_panes, "A2");
  EXPECT_EQ(got.auto_filter, "A1:E3");
}

TEST(Worksheet, MalformedPartsFailToOpen) {
  struct Case {
    const char* name;
    std::string part;
    std::string data;
    std::string want;
  };
  const Case cases[] = {
      {"rows out of order", "xl/worksheets/sheet1.xml",
       "<worksheet><sheetData><row r=\"2\"/><row r=\"1\"/></sheetData></worksheet>",
       "xl/worksheets/sheet1.xml: rows out of order at row 1"},
      {"cell in the wrong row", "xl/worksheets/sheet1.xml",
       "<worksheet><sheetData><row r=\"2\"><c r=\"A1\"/></row></sheetData></worksheet>",
       "xl/worksheets/sheet1.xml: cell reference A1 out of place"},
      {"unterminated rows", "xl/worksheets/sheet1.xml", "<worksheet><sheetData><row r=\"1\"><c r=\"A1\">",
       "xl/worksheets/sheet1.xml: unterminated <sheetData> element"},
      {"broken workbook part", "xl/workbook.xml", "<workbook><sheets>",
       "xl/workbook.xml: Start-end tags mismatch at offset 17"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto parts = HandMadePackage();
    for (auto& [name, data] : parts) {
      if (name == c.part) data = c.data;
    }
    const auto path = MakeTempDir() / "bad.xlsx";
    WritePackageFile(path, parts);
    auto book = Workbook::Open(path);
    ASSERT_FALSE(book.has_value());
    EXPECT_EQ(book.error().text, c.want);
  }
}

}  // namespace
}  // namespace workbook

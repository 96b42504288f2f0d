// Tests of the inventory sheet: the column titles in row 1 and each row's twelve texts under them,
// the layout as a spreadsheet program reads it, and column widths from their texts in characters.
#include "ltm/inventory_sheet.hpp"

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/openpyxl_reader.hpp"
#include "support/package_parts.hpp"
#include "support/paths.hpp"
#include "support/texts.hpp"

namespace {

using testing_support::OpenpyxlView;

// Each character here takes two bytes in UTF-8, so counts of bytes and of characters part ways. As
// the longest text of a column it needs a width of 13, its ten characters and three more; a count
// of bytes would give 23.
const std::string kE10 =
    "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9";  // 10 characters, 20 bytes

// The rows saved through the sheet writer and read back by openpyxl.
OpenpyxlView SavedAndRead(const std::vector<ltm::InventoryRow>& rows) {
  const std::filesystem::path path = testing_support::MakeTempDir() / "rows.xlsx";
  const Result<void> saved = ltm::SaveInventorySheet(rows, path.string());
  // The checks in this helper are EXPECT and not ASSERT because a fatal assertion can stand only
  // in a function that returns void. The error text is streamed only when the check fails, so
  // error() is not called on a success.
  EXPECT_TRUE(saved.has_value()) << saved.error().text;
  Result<OpenpyxlView> view = testing_support::ReadWithOpenpyxl(path);
  EXPECT_TRUE(view.has_value()) << view.error().text;
  // The failure is recorded by now; returning here keeps the lines below from dereferencing a view
  // that does not exist. The caller gets an empty view and goes on with its own checks.
  if (!view) return {};
  EXPECT_EQ(view->sheets, std::vector<std::string>{"Sheet1"});
  EXPECT_EQ(view->active, "Sheet1");
  EXPECT_EQ(view->warnings, std::vector<std::string>{});
  return *view;
}

// Every cell a text cell, an empty text included; the folder is in no column.
TEST(InventorySheet, RowsUnderTheColumnTitles) {
  // The first two rows give thirteen values, the last of them the folder, and twelve are expected
  // back. The values follow the field order of the row type, so moving a field there shifts texts
  // between columns here.
  std::vector<ltm::InventoryRow> rows = {
      {"part1", "vs_web", "192.0.2.10:443", "front door", "0.0.0.0/0", "tcp", "http tcp", "pool_web", "192.0.2.21:80",
       "snat", "snat_pool", "r1", "app1"},
      {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M"},
      {},
  };
  // "<" and "&" are markup in the sheet's XML, so this text comes back unchanged only if it was
  // escaped on writing.
  rows[2].name = "<&>";
  // The titles take row 1, so the three records are expected in rows 2 to 4. The last one wants
  // eleven empty texts around its name, not gaps.
  const std::vector<std::vector<std::string>> want = {
      testing_support::kColumnTitles,
      {"part1", "vs_web", "192.0.2.10:443", "front door", "0.0.0.0/0", "tcp", "http tcp", "pool_web", "192.0.2.21:80",
       "snat", "snat_pool", "r1"},
      {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L"},
      {"", "<&>", "", "", "", "", "", "", "", "", "", ""},
  };
  EXPECT_EQ(SavedAndRead(rows).Sheet("Sheet1").DifferenceFrom(want), "");
}

// No rows: "Sheet1" without a cell, a header or a layout. This is the start-up workbook.
TEST(InventorySheet, NoRowsGiveASheetWithoutCells) {
  const OpenpyxlView view = SavedAndRead({});
  const testing_support::OpenpyxlSheet& sheet = view.Sheet("Sheet1");
  EXPECT_TRUE(sheet.cells.empty());
  // The tab is selected even without rows; widths, filter and frozen pane come only with a header.
  EXPECT_TRUE(sheet.tab_selected);
  EXPECT_EQ(sheet.column_widths, (std::map<std::string, double>{}));
  EXPECT_EQ(sheet.auto_filter, "");
  EXPECT_EQ(sheet.freeze_panes, "");
}

// The header row frozen, bold and filtered over every row; each column as wide as its header and
// its texts need, the profiles column included.
TEST(InventorySheet, LayoutFromTheRows) {
  std::vector<ltm::InventoryRow> rows(3);
  rows[0].partition = "Common";
  rows[0].name = "a_rather_long_virtual_server_name";
  rows[0].profiles = "http clientssl serverssl tcp-wan-optimized tcp-lan-optimized";
  rows[1].pool_members = std::string(200, 'm');
  rows[2].irules = kE10;
  rows[2].sub_path = std::string(300, 'f');  // no column, so it widens none
  const OpenpyxlView view = SavedAndRead(rows);
  const testing_support::OpenpyxlSheet& sheet = view.Sheet("Sheet1");
  EXPECT_EQ(sheet.freeze_panes, "A2");
  // Twelve columns, A to L, and four rows: the header and the three records.
  EXPECT_EQ(sheet.auto_filter, "A1:L4");
  EXPECT_EQ(sheet.column_widths, (std::map<std::string, double>{{"A", 12},
                                                                {"B", 36},
                                                                {"C", 14},
                                                                {"D", 14},
                                                                {"E", 9},
                                                                {"F", 17},
                                                                {"G", 63},
                                                                {"H", 12},
                                                                {"I", 80},
                                                                {"J", 12},
                                                                {"K", 12},
                                                                {"L", 13}}));
  for (const char* ref : {"A1", "F1", "G1", "L1"}) EXPECT_TRUE(sheet.bold.contains(ref)) << ref;
  EXPECT_FALSE(sheet.bold.contains("G2"));
}

// The path's length, then its extension, checked before anything is built or written.
TEST(InventorySheet, SaveRefusesPathsBeforeTouchingTheDisk) {
  const auto dir = testing_support::MakeTempDir();
  const std::string base = dir.string() + "/";
  struct Case {
    const char* name;
    std::string path;
    std::string want;
  };
  // The limit is on the whole path, so the fill is what remains after the folder and the five
  // bytes of ".xlsx": with a base of 30 bytes, 173 letters make 208. The temporary folder must
  // stay short enough for that subtraction not to wrap below zero. The last case breaks both rules
  // and expects the length text, which fixes the order of the two checks.
  const Case cases[] = {
      {"capital extension", base + "a.XLSX", "unsupported workbook extension"},
      {"no extension", base + "a", "unsupported workbook extension"},
      {"empty path", "", "unsupported workbook extension"},
      {"old format", base + "a.xls", "unsupported workbook extension"},
      {"dot only in a folder name", base + "d.xlsx/a", "unsupported workbook extension"},
      {"trailing slash", base + "a.xlsx/", "unsupported workbook extension"},
      {"another extension after", base + "a.xlsx.bak", "unsupported workbook extension"},
      {"208 bytes", base + std::string(208 - base.size() - 5, 'n') + ".xlsx", "file name length exceeds maximum limit"},
      {"long and bad extension", base + std::string(300, 'n'), "file name length exceeds maximum limit"},
  };
  const std::vector<ltm::InventoryRow> rows(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto saved = ltm::SaveInventorySheet(rows, c.path);
    ASSERT_FALSE(saved.has_value());
    EXPECT_EQ(saved.error().text, c.want);
    // The folder is shared by the cases, so a file left by one of them would fail this check in
    // the later ones too.
    EXPECT_TRUE(std::filesystem::is_empty(dir));
  }
  // The other side of the limit: 207 bytes are accepted. It comes after the loop because this save
  // does write a file, and the folder would no longer be empty.
  const std::string longest = base + std::string(207 - base.size() - 5, 'n') + ".xlsx";
  ASSERT_EQ(longest.size(), 207u);
  EXPECT_TRUE(ltm::SaveInventorySheet(rows, longest).has_value());
}

TEST(InventorySheet, ExtensionDecidesTheWorkbookContentType) {
  struct Case {
    const char* extension;
    const char* type;
  };
  const Case cases[] = {
      {".xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"},
      {".xlsm", "application/vnd.ms-excel.sheet.macroEnabled.main+xml"},
      {".xltx", "application/vnd.openxmlformats-officedocument.spreadsheetml.template.main+xml"},
      {".xltm", "application/vnd.ms-excel.template.macroEnabled.main+xml"},
      {".xlam", "application/vnd.ms-excel.addin.macroEnabled.main+xml"},
  };
  const auto dir = testing_support::MakeTempDir();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extension);
    const auto path = dir / (std::string("book") + c.extension);
    ASSERT_TRUE(ltm::SaveInventorySheet({}, path.string()).has_value());
    const std::string types = testing_support::PartOf(path, "[Content_Types].xml");
    // The whole element is searched for, attribute order and spacing included, so a writer that
    // emits equivalent XML in another form fails here as well.
    EXPECT_NE(types.find(std::string("<Override PartName=\"/xl/workbook.xml\" ContentType=\"") + c.type + "\"/>"),
              std::string::npos)
        << types;
  }
}

// The expected width is the longest text in characters plus 3, kept between 8 and 80: "tcp" would
// need 6 and gets 8, "virtualservername" has 17 and gets 20, 500 letters get 80.
TEST(InventorySheet, ColumnWidthFitsTheLongestTextWithinBounds) {
  struct Case {
    const char* name;
    std::vector<std::string> texts;
    double width;
  };
  const Case cases[] = {
      {"nothing offered", {}, 8},
      {"empty", {""}, 8},
      {"short", {"tcp"}, 8},
      {"header", {"virtualservername"}, 20},
      {"characters, not bytes", {kE10}, 13},
      {"the longest wins, whatever the order", {"virtualservername", "tcp"}, 20},
      {"more characters in fewer bytes win", {kE10, "abcdefghijkl"}, 15},
      {"more bytes in fewer characters lose", {"abcdefghijkl", kE10}, 15},
      {"capped", {std::string(500, 'x')}, 80},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Fit keeps the longest text seen so far, so each case needs a fresh object.
    ltm::ColumnWidth width;
    for (const std::string& text : c.texts) width.Fit(text);
    EXPECT_EQ(width.Width(), c.width);
  }
}

}  // namespace

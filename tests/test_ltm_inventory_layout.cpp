// Tests of the inventory sheet's layout: column widths from their texts in characters, the
// profiles column widened after the second pass, and a layout that changes no cell.
#include "ltm/inventory_layout.hpp"

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ltm/inventory_sheet.hpp"
#include "support/openpyxl_reader.hpp"
#include "support/paths.hpp"

namespace {

// A width taken from bytes would come to 23 instead of 13, so the cases that offer this text tell
// the two ways of counting apart.
const std::string kE10 =
    "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9";  // 10 characters, 20 bytes

TEST(InventoryLayout, ColumnWidthFitsTheLongestTextWithinBounds) {
  struct Case {
    const char* name;
    std::vector<std::string> texts;
    double width;
  };
  // The expected width is the longest text's characters plus 3, held between 8 and 80.
  // "virtualservername" has 17 characters and gives 20, "tcp" would give 6 and is raised to 8, and
  // 500 characters are cut down to 80.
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
    // The object remembers the longest text offered so far, so each case needs its own; a shared
    // one would carry the 20 of one case into the next.
    ltm::ColumnWidth width;
    for (const std::string& text : c.texts) width.Fit(text);
    EXPECT_EQ(width.Width(), c.width);
  }
}

TEST(InventoryLayout, ColumnWidthOfJoinedWords) {
  struct Case {
    const char* name;
    std::vector<std::vector<std::string>> offers;
    double width;
  };
  // The blanks that will stand between the words count too: "http clientssl tcp" is 4 + 1 + 9 + 1
  // + 3 = 18 characters, so 21. Seven empty words still have six blanks between them and give 9.
  // In the last case both offers are 21 characters long and give 24, where counting the 41 bytes
  // of the second would give 44.
  const Case cases[] = {
      {"no words", {{}}, 8},
      {"one word", {{"clientssl"}}, 12},
      {"blanks between words count", {{"http", "clientssl", "tcp"}}, 21},
      {"empty words keep their blanks", {{"", "", "", "", "", "", ""}}, 9},
      {"characters, not bytes", {{kE10, kE10}}, 24},
      {"the longest of several", {{"http"}, {"http", "clientssl", "tcp"}, {"udp"}}, 21},
      {"more bytes in fewer characters lose", {{"abcdefghijklmnopqrstu"}, {kE10, kE10}}, 24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ltm::ColumnWidth width;
    // Each call offers one cell's words as a whole, and the widest offer wins wherever it comes in
    // the order.
    for (const std::vector<std::string>& words : c.offers) width.FitJoined(words);
    EXPECT_EQ(width.Width(), c.width);
  }
}

TEST(InventoryLayout, ChangesNoCell) {
  std::vector<ltm::InventoryRow> rows(2);
  rows[0].partition = "Common";
  rows[0].name = "a_rather_long_virtual_server_name";
  rows[1].pool_members = std::string(200, 'm');
  workbook::Workbook book = ltm::WriteInventorySheet(rows);
  ltm::LayOutInventorySheet(book, rows);
  // Two rows below the header make row 3 the last, so rows[0] is sheet row 2 and rows[1] is row 3.
  EXPECT_EQ(book.LastRow(), 3u);
  EXPECT_EQ(book.CellText(2, 2), "a_rather_long_virtual_server_name");
  // The second row's partition was never set; measuring it for the width must leave the cell as
  // empty as before.
  EXPECT_EQ(book.CellText(3, 1), "");

  // Without rows not even the header is written, and the layout must not create a cell to hold its
  // formatting.
  workbook::Workbook empty = ltm::WriteInventorySheet(std::vector<ltm::InventoryRow>{});
  ltm::LayOutInventorySheet(empty, {});
  EXPECT_EQ(empty.LastRow(), 0u);
}

// The inventory's layout, then the profiles column's width set after the second pass, as a
// spreadsheet program reads them.
TEST(InventoryLayout, ProfilesColumnWidenedAfterTheSecondPass) {
  std::vector<ltm::InventoryRow> rows(3);
  rows[0].partition = "Common";
  rows[0].name = "a_rather_long_virtual_server_name";
  rows[1].pool_members = std::string(200, 'm');
  rows[2].irules = kE10;
  workbook::Workbook book = ltm::WriteInventorySheet(rows);
  ltm::LayOutInventorySheet(book, rows);
  // The profiles text arrives after the first layout, which therefore could not measure it; G
  // needs a width of its own later.
  ASSERT_TRUE(book.SetCell(2, 7, "http clientssl serverssl tcp-wan-optimized tcp-lan-optimized"));
  ltm::ColumnWidth profiles;
  // These are the words of the cell written above: 56 characters and 4 blanks make 60, so G
  // becomes 63.
  profiles.FitJoined(
      std::vector<std::string>{"http", "clientssl", "serverssl", "tcp-wan-optimized", "tcp-lan-optimized"});
  ltm::LayOutProfilesColumn(book, profiles);

  const std::filesystem::path path = testing_support::MakeTempDir() / "inventory.xlsx";
  ASSERT_TRUE(book.Save(path.string()));
  Result<testing_support::OpenpyxlView> view = testing_support::ReadWithOpenpyxl(path);
  ASSERT_TRUE(view) << view.error().text;
  const testing_support::OpenpyxlSheet& sheet = view->Sheet("Sheet1");
  EXPECT_EQ(sheet.freeze_panes, "A2");
  // The filter spans the header and the three rows, over all twelve columns.
  EXPECT_EQ(sheet.auto_filter, "A1:L4");
  // The whole map is compared, so this also shows that widening G left the widths of the other
  // columns alone. A is 12 because its header "partition" is longer than "Common".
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
  // G2 was written after the layout and lies below the header, so it must not take on the header's
  // bold.
  EXPECT_FALSE(sheet.bold.contains("G2"));
}

TEST(InventoryLayout, ProfilesColumnAtLeastItsHeader) {
  std::vector<ltm::InventoryRow> rows(1);
  workbook::Workbook book = ltm::WriteInventorySheet(rows);
  ltm::LayOutInventorySheet(book, rows);
  // A ColumnWidth that was offered nothing answers 8, less than the 11 the header needs, so the
  // header has to be taken into account here as well.
  ltm::LayOutProfilesColumn(book, ltm::ColumnWidth{});

  const std::filesystem::path path = testing_support::MakeTempDir() / "inventory.xlsx";
  ASSERT_TRUE(book.Save(path.string()));
  Result<testing_support::OpenpyxlView> view = testing_support::ReadWithOpenpyxl(path);
  ASSERT_TRUE(view) << view.error().text;
  EXPECT_EQ(view->Sheet("Sheet1").column_widths.at("G"), 11);  // "profiles" and the filter button
  EXPECT_EQ(view->Sheet("Sheet1").auto_filter, "A1:L2");
}

TEST(InventoryLayout, ProfilesColumnOfASheetWithoutCellsStaysUnlaidOut) {
  workbook::Workbook book = ltm::WriteInventorySheet(std::vector<ltm::InventoryRow>{});
  ltm::ColumnWidth profiles;
  profiles.Fit("http");
  // Even with a text on offer, a sheet that has no header gets no width, filter or frozen row. The
  // general layout is deliberately not called first, so whatever the file held would come from
  // this call.
  ltm::LayOutProfilesColumn(book, profiles);

  const std::filesystem::path path = testing_support::MakeTempDir() / "inventory.xlsx";
  ASSERT_TRUE(book.Save(path.string()));
  Result<testing_support::OpenpyxlView> view = testing_support::ReadWithOpenpyxl(path);
  ASSERT_TRUE(view) << view.error().text;
  EXPECT_EQ(view->Sheet("Sheet1").column_widths, (std::map<std::string, double>{}));
  EXPECT_EQ(view->Sheet("Sheet1").auto_filter, "");
  EXPECT_EQ(view->Sheet("Sheet1").freeze_panes, "");
}

}  // namespace

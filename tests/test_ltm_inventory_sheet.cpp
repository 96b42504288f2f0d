// Tests of the inventory sheet: the column titles in row 1 and each row's twelve texts under them.
#include "ltm/inventory_sheet.hpp"

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/openpyxl_reader.hpp"
#include "support/paths.hpp"

namespace {

// The written sheet: the column titles in row 1, then each row's twelve texts in columns A to L.
TEST(InventorySheet, RowsUnderTheColumnTitles) {
  const std::vector<ltm::InventoryRow> rows = {
      ltm::InventoryRow{"part1", "vs_web", "192.0.2.10:443", "front door", "0.0.0.0/0", "tcp", "", "pool_web",
                        "192.0.2.21:80", "snat", "snat_pool", "r1"},
      ltm::InventoryRow{"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L"},
  };
  const workbook::Workbook book = ltm::WriteInventorySheet(rows);
  const std::vector<std::vector<std::string>> want = {
      {"partition", "virtualservername", "destination", "description", "source", "vs_ip_protocol", "profiles",
       "pool_name", "pool_members", "snat_type", "snat_pool", "irules"},
      {"part1", "vs_web", "192.0.2.10:443", "front door", "0.0.0.0/0", "tcp", "", "pool_web", "192.0.2.21:80", "snat",
       "snat_pool", "r1"},
      {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L"},
  };
  for (std::size_t i = 0; i < want.size(); ++i) {
    for (std::size_t j = 0; j < 12; ++j) {
      SCOPED_TRACE(std::string(1, static_cast<char>('A' + j)) + std::to_string(i + 1));
      EXPECT_EQ(book.CellText(static_cast<std::uint32_t>(i + 1), static_cast<std::uint32_t>(j + 1)), want[i][j]);
    }
  }
  EXPECT_EQ(book.CellText(1, 13), std::nullopt);
  EXPECT_EQ(book.CellText(4, 1), std::nullopt);
}

TEST(InventorySheet, NoRowsGiveASheetWithoutCells) {
  const workbook::Workbook book = ltm::WriteInventorySheet({});
  EXPECT_EQ(book.LastRow(), 0u);
  EXPECT_EQ(book.CellText(1, 1), std::nullopt);
}

// Saved and read by a second reader: every cell a text cell, empty text included.
TEST(InventorySheet, SavedWorkbookReadByOpenpyxl) {
  const std::filesystem::path path = testing_support::MakeTempDir() / "rows.xlsx";
  std::vector<ltm::InventoryRow> rows(2);
  rows[0].partition = "Common";
  rows[0].name = "vs1";
  rows[1].name = "<&>";
  rows[1].irules = "r1 r2";
  const Result<void> saved = ltm::WriteInventorySheet(rows).Save(path.string());
  ASSERT_TRUE(saved.has_value()) << saved.error().text;

  Result<testing_support::OpenpyxlView> seen = testing_support::ReadWithOpenpyxl(path);
  ASSERT_TRUE(seen.has_value()) << seen.error().text;
  EXPECT_EQ(seen->sheets, std::vector<std::string>{"Sheet1"});
  EXPECT_EQ(seen->active, "Sheet1");
  std::map<std::string, testing_support::OpenpyxlCell> want = {
      {"A1", testing_support::Text("partition")},    {"B1", testing_support::Text("virtualservername")},
      {"C1", testing_support::Text("destination")},  {"D1", testing_support::Text("description")},
      {"E1", testing_support::Text("source")},       {"F1", testing_support::Text("vs_ip_protocol")},
      {"G1", testing_support::Text("profiles")},     {"H1", testing_support::Text("pool_name")},
      {"I1", testing_support::Text("pool_members")}, {"J1", testing_support::Text("snat_type")},
      {"K1", testing_support::Text("snat_pool")},    {"L1", testing_support::Text("irules")},
  };
  for (const char* row : {"2", "3"}) {
    for (char column = 'A'; column <= 'L'; ++column) want[std::string(1, column) + row] = testing_support::Text("");
  }
  want["A2"] = testing_support::Text("Common");
  want["B2"] = testing_support::Text("vs1");
  want["B3"] = testing_support::Text("<&>");
  want["L3"] = testing_support::Text("r1 r2");
  EXPECT_EQ(seen->Sheet("Sheet1").cells, want);
  EXPECT_EQ(seen->warnings, std::vector<std::string>{});
}

}  // namespace

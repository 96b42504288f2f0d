// Tests of the inventory sheet's layout: column widths from their texts, and a layout that changes
// no cell.
#include "ltm/inventory_layout.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ltm/sheet_writer.hpp"

namespace {

TEST(InventoryLayout, ColumnWidthFitsTheTextWithinBounds) {
  struct Case {
    const char* name;
    std::string longest;
    double width;
  };
  const Case cases[] = {
      {"empty", "", 8},
      {"short", "tcp", 8},
      {"header", "virtualservername", 20},
      {"characters, not bytes", "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", 13},
      {"capped", std::string(500, 'x'), 80},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ltm::ColumnWidthFor(c.longest), c.width);
  }
}

TEST(InventoryLayout, ChangesNoCell) {
  std::vector<ltm::VirtualServer> rows(2);
  rows[0].Partition = "Common";
  rows[0].VirtualServerName = "a_rather_long_virtual_server_name";
  rows[1].PoolMembers = std::string(200, 'm');
  workbook::Workbook book = ltm::WriteXlsx("Sheet1", rows);
  ltm::LayOutInventorySheet(book, rows);
  EXPECT_EQ(book.LastRow("Sheet1"), 3);
  EXPECT_EQ(book.CellText("Sheet1", "B2"), "a_rather_long_virtual_server_name");
  EXPECT_EQ(book.CellText("Sheet1", "A3"), "");

  workbook::Workbook empty = ltm::WriteXlsx("Sheet1", std::vector<ltm::VirtualServer>{});
  ltm::LayOutInventorySheet(empty, {});
  EXPECT_EQ(empty.LastRow("Sheet1"), 0);
}

}  // namespace

// Tests of how a server of the profiles listing finds its inventory row.
#include "ltm/inventory_rows.hpp"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// A workbook whose rows 2.. name the servers `names` (partition/name pairs) in columns A and B.
workbook::Workbook Inventory(const std::vector<std::pair<std::string, std::string>>& names) {
  workbook::Workbook book = workbook::Workbook::Create();
  EXPECT_TRUE(book.SetCellText("Sheet1", "A1", "partition"));
  EXPECT_TRUE(book.SetCellText("Sheet1", "B1", "virtualservername"));
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string row = std::to_string(i + 2);
    EXPECT_TRUE(book.SetCellText("Sheet1", "A" + row, names[i].first));
    EXPECT_TRUE(book.SetCellText("Sheet1", "B" + row, names[i].second));
  }
  return book;
}

TEST(InventoryRows, FindsTheRowThatNamesTheServer) {
  const workbook::Workbook book = Inventory({{"Common", "a"}, {"Common", "b"}, {"Prod", "a"}, {"Prod", "twin"},
                                             {"Prod", "twin"}, {"Common", ""}});
  struct Case {
    const char* name;
    std::size_t position;
    std::string partition;
    std::string server;
    std::optional<int> row;
  };
  const Case cases[] = {
      {"same position", 1, "Common", "b", 3},
      {"same name, other partition", 2, "Prod", "a", 4},
      {"moved down by a server created since", 3, "Prod", "a", 4},
      {"moved up by a server deleted since", 0, "Common", "b", 3},
      {"created since: no row", 0, "Common", "new", std::nullopt},
      {"past the last row", 9, "Common", "a", 2},
      {"two rows name it, neither at its position", 0, "Prod", "twin", std::nullopt},
      {"two rows name it, one at its position", 3, "Prod", "twin", 5},
      {"empty name", 5, "Common", "", 7},
      {"the header row is no server", 0, "partition", "virtualservername", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ltm::InventoryRows rows(book);
    EXPECT_EQ(rows.Find(c.position, c.partition, c.server), c.row);
  }
}

TEST(InventoryRows, AnEmptySheetHasNoRows) {
  const workbook::Workbook book = workbook::Workbook::Create();
  ltm::InventoryRows rows(book);
  EXPECT_EQ(rows.Find(0, "", ""), std::nullopt);
  EXPECT_EQ(rows.Find(0, "Common", "a"), std::nullopt);
}

}  // namespace

// Tests of how a server of the profiles listing finds its inventory row.
#include "ltm/inventory_rows.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace {

// A workbook whose rows 2.. name the servers `names` (partition/name pairs) in columns A and B.
workbook::Workbook Inventory(const std::vector<std::pair<std::string, std::string>>& names) {
  workbook::Workbook book = workbook::Workbook::Create();
  // The header takes row 1, so that the servers start at row 2 as in the inventory sheet.
  EXPECT_TRUE(book.SetCell(1, 1, "partition"));
  EXPECT_TRUE(book.SetCell(1, 2, "virtualservername"));
  for (std::size_t i = 0; i < names.size(); ++i) {
    // Sheet rows count from 1 and the first is the header, so the server at position 0 stands in
    // row 2 and position p in row p + 2.
    const auto row = static_cast<std::uint32_t>(i + 2);
    EXPECT_TRUE(book.SetCell(row, 1, names[i].first));
    EXPECT_TRUE(book.SetCell(row, 2, names[i].second));
  }
  return book;
}

TEST(InventoryRows, FindsTheRowThatNamesTheServer) {
  // The servers stand in rows 2 to 7, with the twins of Prod in rows 5 and 6.
  const workbook::Workbook book =
      Inventory({{"Common", "a"}, {"Common", "b"}, {"Prod", "a"}, {"Prod", "twin"}, {"Prod", "twin"}, {"Common", ""}});
  struct Case {
    const char* name;
    std::size_t position;
    std::string partition;
    std::string server;
    std::optional<int> row;
  };
  // The row at the given position wins if it names the server; otherwise a row elsewhere counts if
  // it is the one match. For Prod/a at position 3, row 5 holds a twin, and the search finds row 4.
  // For the twin at position 0 both rows 5 and 6 match, so there is no answer rather than a guess,
  // while position 3 settles it as row 5.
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
    // A new object for each case keeps an earlier lookup from having any effect on a later one.
    ltm::InventoryRows rows(book);
    EXPECT_EQ(rows.Find(c.position, c.partition, c.server), c.row);
  }
}

std::string Repeat(std::string_view piece, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) text.append(piece);
  return text;
}

// A cell holds at most 32767 bytes, cut at a character boundary: a longer name is found by the
// same cut.
TEST(InventoryRows, NamesLongerThanACellHoldsFindTheirRow) {
  const std::string ascii = Repeat("v", 40000);            // cut to its first 32767 bytes
  const std::string two_byte = Repeat("\xc3\xa9", 20000);  // 40000 bytes; cut to 32766, not into a character
  const std::string partition = Repeat("p", 40000);
  const std::string ascii_twin = Repeat("v", 32767) + "other";  // the same first 32767 bytes
  // The last two servers, in rows 5 and 6, differ in full but have the same text in their cells.
  const workbook::Workbook book =
      Inventory({{"Common", ascii}, {"Common", two_byte}, {partition, "a"}, {"Prod", ascii}, {"Prod", ascii_twin}});
  // 16383 characters of two bytes make 32766 bytes; the next would need byte 32768. The cases
  // below rest on this cut, so the test stops if it differs.
  ASSERT_EQ(book.CellText(3, 2), Repeat("\xc3\xa9", 16383));
  struct Case {
    const char* name;
    std::size_t position;
    std::string partition;
    std::string server;
    std::optional<int> row;
  };
  // What is compared is the name after the cut. 32767 times "v" therefore finds row 2, whose full
  // name was longer, but 32766 times "v" matches nothing. Where two cells hold the same cut, the
  // position alone can decide: position 3 gives row 5, while position 0 points at a row of Common
  // and leaves two candidates, so no row.
  const Case cases[] = {
      {"at its position", 0, "Common", ascii, 2},
      {"moved", 3, "Common", ascii, 2},
      {"cut before a character it would split, at its position", 1, "Common", two_byte, 3},
      {"cut before a character it would split, moved", 0, "Common", two_byte, 3},
      {"a long partition, at its position", 2, partition, "a", 4},
      {"a long partition, moved", 0, partition, "a", 4},
      {"two names with the same cut, one at its position", 3, "Prod", ascii, 5},
      {"two names with the same cut, neither at its position", 0, "Prod", ascii_twin, std::nullopt},
      {"the cut alone names the same row", 1, "Common", Repeat("v", 32767), 2},
      {"a name one byte shorter than the cut is another name", 0, "Common", Repeat("v", 32766), std::nullopt},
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
  // Cells that do not exist must not pass for a server with an empty partition and name, although
  // a real row with an empty name can be found.
  EXPECT_EQ(rows.Find(0, "", ""), std::nullopt);
  EXPECT_EQ(rows.Find(0, "Common", "a"), std::nullopt);
}

}  // namespace

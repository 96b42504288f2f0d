// Tests of cell references: reading "D7"-style names, column letters both ways, and the failures.
#include <gtest/gtest.h>

#include "workbook/cell_ref.hpp"

namespace workbook {
namespace {

TEST(CellRef, Parse) {
  struct Case {
    const char* ref;
    std::uint32_t row;
    std::uint32_t column;
  };
  const Case cases[] = {
      {"A1", 1, 1},       {"D7", 7, 4},         {"Z9", 9, 26},           {"AA10", 10, 27},
      {"AZ1", 1, 52},     {"BA1", 1, 53},       {"XFD1048576", 1048576, 16384},
      {"g2", 2, 7},       {"L100001", 100001, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ref);
    auto parsed = ParseCellRef(c.ref);
    ASSERT_TRUE(parsed.has_value()) << parsed.error().text;
    EXPECT_EQ(parsed->row, c.row);
    EXPECT_EQ(parsed->column, c.column);
  }
}

TEST(CellRef, ParseFailures) {
  struct Case {
    const char* ref;
    const char* want;
  };
  const Case cases[] = {
      {"", "invalid cell reference \"\""},
      {"A", "invalid cell reference \"A\""},
      {"1", "invalid cell reference \"1\""},
      {"A0", "invalid cell reference \"A0\""},
      {"A01", "invalid cell reference \"A01\""},
      {"$A$1", "invalid cell reference \"$A$1\""},
      {"A1B", "invalid cell reference \"A1B\""},
      {"A-1", "invalid cell reference \"A-1\""},
      {"XFE1", "invalid cell reference \"XFE1\""},
      {"ABCD1", "invalid cell reference \"ABCD1\""},
      {"A 1", "invalid cell reference \"A 1\""},
      {"A1048577", "row of cell reference A1048577 exceeds maximum limit 1048576"},
      {"A99999999999", "row of cell reference A99999999999 exceeds maximum limit 1048576"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ref);
    auto parsed = ParseCellRef(c.ref);
    ASSERT_FALSE(parsed.has_value());
    EXPECT_EQ(parsed.error().text, c.want);
  }
}

TEST(CellRef, ColumnNames) {
  struct Case {
    std::uint32_t column;
    const char* name;
  };
  const Case cases[] = {{1, "A"}, {7, "G"}, {26, "Z"}, {27, "AA"}, {52, "AZ"}, {53, "BA"},
                        {702, "ZZ"}, {703, "AAA"}, {16384, "XFD"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ColumnName(c.column), c.name);
    EXPECT_EQ(ParseColumnName(c.name), c.column);
  }
  EXPECT_EQ(FormatCellRef({100001, 12}), "L100001");
}

}  // namespace
}  // namespace workbook

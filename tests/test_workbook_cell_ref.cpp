// Tests of cell references and ranges as the worksheet and workbook parts write them.
#include <gtest/gtest.h>

#include "workbook/cell_ref.hpp"

namespace workbook {
namespace {

// Fixed tables pin how column numbers become letters and how ranges become text, with and without
// dollar signs.
TEST(CellRef, ColumnNames) {
  struct Case {
    std::uint32_t column;
    const char* name;
  };
  // Letters count from A = 1 with no zero digit, so the name grows after 26 and 702: ZZ is 26*26 +
  // 26, AAA is 676 + 26 + 1.
  const Case cases[] = {{1, "A"},   {7, "G"},    {26, "Z"},    {27, "AA"},    {52, "AZ"},
                        {53, "BA"}, {702, "ZZ"}, {703, "AAA"}, {16384, "XFD"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string name;
    AppendColumnName(name, c.column);
    EXPECT_EQ(name, c.name);
  }
}

TEST(CellRef, Ranges) {
  struct Case {
    const char* text = nullptr;
    CellRange range;
    const char* absolute = nullptr;
  };
  // Each range lists first row, first column, last row, last column, so G2:AA10 is {2, 7, 10, 27};
  // equal corners give one cell, without a colon.
  const Case cases[] = {
      {"A1", {1, 1, 1, 1}, "$A$1"},
      {"D7", {7, 4, 7, 4}, "$D$7"},
      {"A1:L4", {1, 1, 4, 12}, "$A$1:$L$4"},
      {"A1:A2", {1, 1, 2, 1}, "$A$1:$A$2"},
      {"A1:L1", {1, 1, 1, 12}, "$A$1:$L$1"},
      {"G2:AA10", {2, 7, 10, 27}, "$G$2:$AA$10"},
      {"L100001", {100001, 12, 100001, 12}, "$L$100001"},
      {"A1:XFD1048576", {1, 1, 1048576, 16384}, "$A$1:$XFD$1048576"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(FormatRange(c.range), c.text);
    EXPECT_EQ(FormatRange(c.range, true), c.absolute);
  }
}

}  // namespace
}  // namespace workbook

// Tests of cell references and ranges as the worksheet and workbook parts write them: column
// letters both ways, ranges written and read back, and the texts that are not ours refused.
#include <gtest/gtest.h>

#include "workbook/cell_ref.hpp"

namespace workbook {
namespace {

TEST(CellRef, ColumnNames) {
  struct Case {
    std::uint32_t column;
    const char* name;
  };
  const Case cases[] = {{1, "A"},   {7, "G"},    {26, "Z"},    {27, "AA"},    {52, "AZ"},
                        {53, "BA"}, {702, "ZZ"}, {703, "AAA"}, {16384, "XFD"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string name;
    AppendColumnName(name, c.column);
    EXPECT_EQ(name, c.name);
    EXPECT_EQ(ParseColumnName(c.name), c.column);
  }
  for (const char* other : {"", "g", "XFE", "AAAA", "A1", "$A"}) {
    SCOPED_TRACE(other);
    EXPECT_EQ(ParseColumnName(other), 0u);
  }
}

TEST(CellRef, Ranges) {
  struct Case {
    const char* text = nullptr;
    CellRange range;
    const char* absolute = nullptr;
  };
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
    EXPECT_EQ(ParseRange(c.text), c.range);
  }
}

TEST(CellRef, ParseRangeRefusesWhatWeDoNotWrite) {
  const char* const cases[] = {
      "",      "A",     "1",     "A0",       "A01",      "$A$1",         "A1B", "A-1",
      "XFE1",  "ABCD1", "A 1",   "g2",       "A1048577", "A99999999999", "A1:", ":A1",
      "A1:A1", "B2:A1", "A2:B1", "A1:B2:C3", "a1:b2",    "A1:B1048577",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(ParseRange(text), std::nullopt);
  }
}

}  // namespace
}  // namespace workbook

// Tests of the tag-driven sheet writer on small record types of its own.
#include "ltm/sheet_writer.hpp"

#include <array>
#include <list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/openpyxl_reader.hpp"
#include "support/paths.hpp"

namespace {

// A record with three titled fields. The third tag has its "xlsx" key after another one, so the
// title must be found by key and not by place.
struct Probe {
  std::string First, Second, Third;
  static std::span<const ltm::RecordField<Probe>> Fields() {
    // The array is static because the returned span only points at it; a plain local would be gone
    // once the function returns. Its order is the order of the columns.
    static constexpr std::array<ltm::RecordField<Probe>, 3> kFields{{
        {R"(xlsx:"first" json:"first")", &Probe::First},
        {R"(xlsx:"second")", &Probe::Second},
        {R"(json:"third" xlsx:"third")", &Probe::Third},
    }};
    return kFields;
  }
};

// The second field has no "xlsx" key.
struct NoKeyProbe {
  std::string First, Second, Third;
  static std::span<const ltm::RecordField<NoKeyProbe>> Fields() {
    // The untitled field stays in the table, so the third field is still column 3.
    static constexpr std::array<ltm::RecordField<NoKeyProbe>, 3> kFields{{
        {R"(xlsx:"first")", &NoKeyProbe::First},
        {R"(json:"second")", &NoKeyProbe::Second},
        {R"(xlsx:"third")", &NoKeyProbe::Third},
    }};
    return kFields;
  }
};

// The second field has an empty "xlsx" value.
struct EmptyTitleProbe {
  std::string First, Second, Third;
  static std::span<const ltm::RecordField<EmptyTitleProbe>> Fields() {
    static constexpr std::array<ltm::RecordField<EmptyTitleProbe>, 3> kFields{{
        {R"(xlsx:"first")", &EmptyTitleProbe::First},
        {R"(xlsx:"" json:"second")", &EmptyTitleProbe::Second},
        {R"(xlsx:"third")", &EmptyTitleProbe::Third},
    }};
    return kFields;
  }
};

// The text has two kinds of nothing: nullopt means there is no cell, "" means a cell that holds an
// empty text.
struct ExpectedCell {
  std::uint32_t row;
  std::uint32_t column;
  std::optional<std::string> text;
};
using Cells = std::vector<ExpectedCell>;

// Only the cells listed are looked at. A test that wants nothing beyond its table must list a
// neighbour with nullopt, such as column 4 or the row after the last.
void ExpectCells(const workbook::Workbook& book, const Cells& cells) {
  for (const ExpectedCell& cell : cells) {
    SCOPED_TRACE("row " + std::to_string(cell.row) + ", column " + std::to_string(cell.column));
    EXPECT_EQ(book.CellText(cell.row, cell.column), cell.text);
  }
}

// A missing key gives nullopt and an empty value gives "", so a caller can tell them apart.
TEST(SheetWriter, TagLookup) {
  struct Case {
    const char* name;
    std::string_view tag;
    std::string_view key;
    std::optional<std::string> want;
  };
  // Pairs are read from left to right and reading ends at the first malformed one: in json:b
  // xlsx:"a" the value b has no quotes, so the good pair after it is not found. Escapes inside a
  // value are resolved, a\"b\\c becoming a"b\c.
  const Case cases[] = {
      {"first key", R"(xlsx:"a" json:"b")", "xlsx", "a"},
      {"second key", R"(xlsx:"a" json:"b")", "json", "b"},
      {"missing key", R"(json:"b")", "xlsx", std::nullopt},
      {"empty value", R"(xlsx:"")", "xlsx", ""},
      {"extra blanks", R"(  json:"b"   xlsx:"a" )", "xlsx", "a"},
      {"escaped quote and backslash", R"(xlsx:"a\"b\\c")", "xlsx", R"(a"b\c)"},
      {"blank inside value", R"(xlsx:"a b")", "xlsx", "a b"},
      {"key is compared exactly", R"(XLSX:"a")", "xlsx", std::nullopt},
      {"unquoted value stops reading", R"(json:b xlsx:"a")", "xlsx", std::nullopt},
      {"unclosed value", R"(xlsx:"a)", "xlsx", std::nullopt},
      {"empty tag", "", "xlsx", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ltm::TagLookup(c.tag, c.key), c.want);
  }
}

TEST(SheetWriter, EmptyListGivesEmptySheet1) {
  // The record type comes from the vector, as there is no record to take it from. Without records
  // not even the titles are written, hence a last row of 0.
  const workbook::Workbook book = ltm::WriteXlsx(std::vector<Probe>{});
  EXPECT_EQ(book.LastRow(), 0u);
  ExpectCells(book, {{1, 1, std::nullopt}, {2, 1, std::nullopt}});
}

TEST(SheetWriter, RowsInListOrderUnderOneHeader) {
  // A linked list has no index access, so the writer must get by with walking the records in
  // order.
  const std::list<Probe> records = {{"a1", "b1", "c1"}, {"a2", "", "c2"}, {"a3", "b3", "c3"}};
  const workbook::Workbook book = ltm::WriteXlsx(records);
  EXPECT_EQ(book.LastRow(), 4u);
  // The empty second text of the second record is still a cell. The nullopt entries check the
  // right and lower edges.
  ExpectCells(book,
              {{1, 1, "first"}, {1, 2, "second"}, {1, 3, "third"}, {1, 4, std::nullopt},
               {2, 1, "a1"}, {2, 2, "b1"}, {2, 3, "c1"},
               {3, 1, "a2"}, {3, 2, ""}, {3, 3, "c2"},
               {4, 1, "a3"}, {4, 2, "b3"}, {4, 3, "c3"},
               {5, 1, std::nullopt}});
}

// The records do have second texts, "b1" and "b2", yet column 2 must have no cell in any row: a
// field without a title loses its values too. Column 3 must not move left to close the gap.
template <class Record>
void ExpectUntitledSecondColumnEmpty() {
  const std::vector<Record> records = {{"a1", "b1", "c1"}, {"a2", "b2", "c2"}};
  const workbook::Workbook book = ltm::WriteXlsx(records);
  ExpectCells(book,
              {{1, 1, "first"}, {1, 2, std::nullopt}, {1, 3, "third"},
               {2, 1, "a1"}, {2, 2, std::nullopt}, {2, 3, "c1"},
               {3, 1, "a2"}, {3, 2, std::nullopt}, {3, 3, "c2"}});
}

// The writer treats both kinds of untitled field alike, although the tag lookup tells them apart.
// The braces end each trace before the next begins.
TEST(SheetWriter, UntitledFieldKeepsItsColumnEmpty) {
  {
    SCOPED_TRACE("no xlsx key");
    ExpectUntitledSecondColumnEmpty<NoKeyProbe>();
  }
  {
    SCOPED_TRACE("empty xlsx value");
    ExpectUntitledSecondColumnEmpty<EmptyTitleProbe>();
  }
}

// Saved and read by a second reader: every cell a text cell, empty text included.
TEST(SheetWriter, SavedWorkbookReadByOpenpyxl) {
  const std::filesystem::path path = testing_support::MakeTempDir() / "probe.xlsx";
  const workbook::Workbook book = ltm::WriteXlsx(std::vector<Probe>{{"a1", "", "c1"}, {"a2", "b2", "<&>"}});
  const Result<workbook::SavedFile> saved = book.Save(path.string());
  // Fatal, because the reader below needs the saved file.
  ASSERT_TRUE(saved.has_value()) << saved.error().text;

  Result<testing_support::OpenpyxlView> seen = testing_support::ReadWithOpenpyxl(path);
  ASSERT_TRUE(seen.has_value()) << seen.error().text;
  EXPECT_EQ(seen->sheets, std::vector<std::string>{"Sheet1"});
  EXPECT_EQ(seen->active, "Sheet1");
  EXPECT_TRUE(seen->Sheet("Sheet1").tab_selected);
  // The map is compared as a whole, so an extra cell fails the test as much as a missing one. B2
  // is expected as a text cell that is empty.
  const std::map<std::string, testing_support::OpenpyxlCell> want = {
      {"A1", testing_support::Text("first")}, {"B1", testing_support::Text("second")},
      {"C1", testing_support::Text("third")},
      {"A2", testing_support::Text("a1")}, {"B2", testing_support::Text("")}, {"C2", testing_support::Text("c1")},
      {"A3", testing_support::Text("a2")}, {"B3", testing_support::Text("b2")}, {"C3", testing_support::Text("<&>")},
  };
  EXPECT_EQ(seen->Sheet("Sheet1").cells, want);
  EXPECT_EQ(seen->warnings, std::vector<std::string>{});
}

}  // namespace

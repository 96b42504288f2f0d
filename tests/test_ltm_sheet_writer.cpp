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

struct Probe {
  std::string First, Second, Third;
  static std::span<const ltm::RecordField<Probe>> Fields() {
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

using Cells = std::vector<std::pair<std::string, std::optional<std::string>>>;

void ExpectCells(const workbook::Workbook& book, std::string_view sheet, const Cells& cells) {
  for (const auto& [ref, text] : cells) {
    SCOPED_TRACE(ref);
    EXPECT_EQ(book.CellText(sheet, ref), text);
  }
}

TEST(SheetWriter, TagLookup) {
  struct Case {
    const char* name;
    std::string_view tag;
    std::string_view key;
    std::optional<std::string> want;
  };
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
  const workbook::Workbook book = ltm::WriteXlsx("Sheet1", std::vector<Probe>{});
  EXPECT_EQ(book.SheetNames(), std::vector<std::string>{"Sheet1"});
  EXPECT_EQ(book.ActiveSheet(), 0);
  EXPECT_EQ(book.LastRow("Sheet1"), 0);
  ExpectCells(book, "Sheet1", {{"A1", std::nullopt}, {"A2", std::nullopt}});
}

TEST(SheetWriter, RowsInListOrderUnderOneHeader) {
  const std::list<Probe> records = {{"a1", "b1", "c1"}, {"a2", "", "c2"}, {"a3", "b3", "c3"}};
  const workbook::Workbook book = ltm::WriteXlsx("Sheet1", records);
  EXPECT_EQ(book.SheetNames(), std::vector<std::string>{"Sheet1"});
  EXPECT_EQ(book.LastRow("Sheet1"), 4);
  ExpectCells(book, "Sheet1",
              {{"A1", "first"}, {"B1", "second"}, {"C1", "third"}, {"D1", std::nullopt},
               {"A2", "a1"}, {"B2", "b1"}, {"C2", "c1"},
               {"A3", "a2"}, {"B3", ""}, {"C3", "c2"},
               {"A4", "a3"}, {"B4", "b3"}, {"C4", "c3"},
               {"A5", std::nullopt}});
}

template <class Record>
void ExpectUntitledSecondColumnEmpty() {
  const std::vector<Record> records = {{"a1", "b1", "c1"}, {"a2", "b2", "c2"}};
  const workbook::Workbook book = ltm::WriteXlsx("Sheet1", records);
  ExpectCells(book, "Sheet1",
              {{"A1", "first"}, {"B1", std::nullopt}, {"C1", "third"},
               {"A2", "a1"}, {"B2", std::nullopt}, {"C2", "c1"},
               {"A3", "a2"}, {"B3", std::nullopt}, {"C3", "c2"}});
}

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

TEST(SheetWriter, NotAListGivesEmptySheet1) {
  const workbook::Workbook from_int = ltm::WriteXlsx("Sheet1", 42);
  const workbook::Workbook from_record = ltm::WriteXlsx("Sheet1", Probe{"a", "b", "c"});
  const workbook::Workbook from_text = ltm::WriteXlsx("Sheet1", std::string("abc"));
  for (const workbook::Workbook* book : {&from_int, &from_record, &from_text}) {
    EXPECT_EQ(book->SheetNames(), std::vector<std::string>{"Sheet1"});
    EXPECT_EQ(book->LastRow("Sheet1"), 0);
    ExpectCells(*book, "Sheet1", {{"A1", std::nullopt}, {"A2", std::nullopt}});
  }
}

TEST(SheetWriter, OtherSheetNameIsAddedSecondAndActive) {
  const workbook::Workbook book = ltm::WriteXlsx("Inventory", std::vector<Probe>{{"a", "b", "c"}});
  EXPECT_EQ(book.SheetNames(), (std::vector<std::string>{"Sheet1", "Inventory"}));
  EXPECT_EQ(book.ActiveSheet(), 1);
  EXPECT_EQ(book.LastRow("Sheet1"), 0);
  ExpectCells(book, "Inventory", {{"A1", "first"}, {"C2", "c"}});
}

// Saved and read by a second reader: every cell a text cell, empty text included.
TEST(SheetWriter, SavedWorkbookReadByOpenpyxl) {
  const std::filesystem::path path = testing_support::MakeTempDir() / "probe.xlsx";
  const workbook::Workbook book =
      ltm::WriteXlsx("Inventory", std::vector<Probe>{{"a1", "", "c1"}, {"a2", "b2", "<&>"}});
  const Result<workbook::SavedFile> saved = book.Save(path.string());
  ASSERT_TRUE(saved.has_value()) << saved.error().text;

  Result<testing_support::OpenpyxlView> seen = testing_support::ReadWithOpenpyxl(path);
  ASSERT_TRUE(seen.has_value()) << seen.error().text;
  EXPECT_EQ(seen->sheets, (std::vector<std::string>{"Sheet1", "Inventory"}));
  EXPECT_EQ(seen->active, "Inventory");
  EXPECT_TRUE(seen->Sheet("Sheet1").cells.empty());
  EXPECT_FALSE(seen->Sheet("Sheet1").tab_selected);
  const std::map<std::string, testing_support::OpenpyxlCell> want = {
      {"A1", testing_support::Text("first")}, {"B1", testing_support::Text("second")},
      {"C1", testing_support::Text("third")},
      {"A2", testing_support::Text("a1")}, {"B2", testing_support::Text("")}, {"C2", testing_support::Text("c1")},
      {"A3", testing_support::Text("a2")}, {"B3", testing_support::Text("b2")}, {"C3", testing_support::Text("<&>")},
  };
  EXPECT_EQ(seen->Sheet("Inventory").cells, want);
  EXPECT_EQ(seen->warnings, std::vector<std::string>{});
}

}  // namespace

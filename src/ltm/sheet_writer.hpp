// The tag-driven sheet writer: a list of records into a new workbook, one column per field, the
// column titles from the fields' "xlsx" tags in row 1, the records from row 2.
#pragma once

#include <concepts>
#include <cstddef>
#include <optional>
#include <ranges>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "workbook/workbook.hpp"

namespace ltm {

// One field of a record type as the sheet writer sees it: its tag, written like
// `xlsx:"pool_name" json:"pool_name"`, and its text.
template <class Record>
struct RecordField {
  std::string_view tag;
  std::string Record::*value;
};

// A record type that describes itself: `Record::Fields()` lists all its fields in declaration
// order, titled or not, at most 26 of them.
template <class Record>
concept DescribedRecord = requires {
  { Record::Fields() } -> std::convertible_to<std::span<const RecordField<Record>>>;
};

// The value under `key` in a tag of key:"value" pairs separated by blanks; nullopt when the key is
// missing or the tag cannot be read up to it. A quoted value may hold \" and \\ escapes.
std::optional<std::string> TagLookup(std::string_view tag, std::string_view key);

namespace sheet_writer_detail {

// The "xlsx" value of a tag; empty when there is none.
std::string ColumnTitle(std::string_view tag);

}  // namespace sheet_writer_detail

// A list of described records, which the writer writes row by row.
template <class Records>
concept RecordList =
    std::ranges::forward_range<Records> && DescribedRecord<std::ranges::range_value_t<Records>>;

// A new, unsaved workbook whose sheet holds the records: the record at position i in row
// i + 2, field j in column 'A'+j, the titles in row 1 written with the first record. Fields
// without a title stay empty in every row. Cell writes that fail are skipped.
template <RecordList Records>
workbook::Workbook WriteXlsx(const Records& records) {
  using Record = std::ranges::range_value_t<Records>;
  workbook::Workbook book = workbook::Workbook::Create();
  // Every element has the same type, so its fields and titles are read once.
  const std::span<const RecordField<Record>> fields = Record::Fields();
  std::vector<std::string> titles;
  titles.reserve(fields.size());
  for (const RecordField<Record>& field : fields) titles.push_back(sheet_writer_detail::ColumnTitle(field.tag));

  std::size_t i = 0;
  for (const Record& record : records) {
    for (std::size_t j = 0; j < fields.size(); ++j) {
      const std::string& title = titles[j];
      if (title.empty()) continue;
      // Column j is the letter 'A'+j: the first 26 columns' names are single letters.
      const auto column = static_cast<std::uint32_t>(j + 1);
      if (i == 0) (void)book.SetCell(1, column, title);
      (void)book.SetCell(static_cast<std::uint32_t>(i + 2), column, record.*(fields[j].value));
    }
    ++i;
  }
  return book;
}

// Anything that is not a list of described records: the workbook with its sheet and no cells.
template <class NotRecords>
  requires(!RecordList<NotRecords>)
workbook::Workbook WriteXlsx(const NotRecords&) {
  return workbook::Workbook::Create();
}

}  // namespace ltm

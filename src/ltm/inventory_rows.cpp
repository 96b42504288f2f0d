// Matching listed virtual servers to inventory rows.
#include "ltm/inventory_rows.hpp"

#include "ltm/inventory_sheet.hpp"
#include "text/utf8.hpp"

namespace ltm {
namespace {

// The text as its cell holds it: a cell keeps at most 32767 bytes, cut by the workbook layer at a
// character boundary, so a longer name is found by that same cut.
std::string_view AsStored(std::string_view text) { return text::CutUtf8(text, workbook::kMaxCellTextBytes); }

std::string Key(std::string_view partition, std::string_view name) {
  std::string key;
  key.reserve(partition.size() + 1 + name.size());
  key.append(partition).push_back('\0');
  key.append(name);
  return key;
}

std::string Cell(const workbook::Workbook& book, std::size_t column, int row) {
  return book.CellText(static_cast<std::uint32_t>(row), SheetColumn(column)).value_or("");
}

constexpr int kFirstRow = static_cast<int>(kFirstServerRow);

}  // namespace

InventoryRows::InventoryRows(const workbook::Workbook& book)
    : book_(book), last_row_(static_cast<int>(book.LastRow())) {}

bool InventoryRows::Names(int row, std::string_view partition, std::string_view name) const {
  return row >= kFirstRow && row <= last_row_ && Cell(book_, kPartitionColumn, row) == partition &&
         Cell(book_, kNameColumn, row) == name;
}

void InventoryRows::BuildIndex() {
  indexed_ = true;
  for (int row = kFirstRow; row <= last_row_; ++row) {
    auto [entry, inserted] =
        rows_by_key_.try_emplace(Key(Cell(book_, kPartitionColumn, row), Cell(book_, kNameColumn, row)), row);
    if (!inserted) entry->second = -1;
  }
}

std::optional<int> InventoryRows::Find(std::size_t position, std::string_view partition, std::string_view name) {
  partition = AsStored(partition);
  name = AsStored(name);
  const auto same_position = static_cast<long long>(position) + kFirstRow;
  if (same_position <= last_row_ && Names(static_cast<int>(same_position), partition, name)) {
    return static_cast<int>(same_position);
  }
  if (!indexed_) BuildIndex();
  const auto found = rows_by_key_.find(Key(partition, name));
  if (found == rows_by_key_.end() || found->second < 0) return std::nullopt;
  return found->second;
}

}  // namespace ltm

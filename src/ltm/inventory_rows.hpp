// Finds the inventory row that shows a virtual server of a later listing, by its partition
// (column A) and name (column B).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "workbook/workbook.hpp"

namespace ltm {

class InventoryRows {
 public:
  // `book` must stay alive and unchanged in columns A and B while this is used.
  explicit InventoryRows(const workbook::Workbook& book);

  // The row of the virtual server at `position` (from 0) of a listing: row position + 2 when that
  // row names the same server, which it does whenever the device's list did not change between
  // the two listings; otherwise the one row that names it. nullopt when no row, or more than one,
  // names it (a server created since the rows were written has none). Names longer than a cell
  // holds match the row whose cell holds their first 32767 bytes.
  std::optional<int> Find(std::size_t position, std::string_view partition, std::string_view name);

 private:
  bool Names(int row, std::string_view partition, std::string_view name) const;
  void BuildIndex();

  const workbook::Workbook& book_;
  int last_row_;
  bool indexed_ = false;
  std::unordered_map<std::string, int> rows_by_key_;  // key: partition + '\0' + name; -1: several rows
};

}  // namespace ltm

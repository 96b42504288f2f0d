// The profiles column pass.
#include "ltm/profiles_pass.hpp"

#include <utility>
#include <vector>

#include "ltm/inventory_layout.hpp"
#include "ltm/inventory_row.hpp"
#include "ltm/inventory_rows.hpp"
#include "ltm/inventory_sheet.hpp"
#include "ltm/progress_line.hpp"

namespace ltm {

Result<void> SetProfilesCell(workbook::Workbook& book, std::uint32_t row, std::span<const std::string> profiles) {
  return book.SetCell(row, SheetColumn(kProfilesColumn), JoinWithBlanks(profiles));
}

Result<void> WriteProfilesColumn(workbook::SavedFile inventory, const std::string& path,
                                 const device::LtmHandle& handle) {
  const std::string inventory_path = inventory.path;
  Result<workbook::Workbook> book = workbook::Workbook::Open(std::move(inventory));
  if (!book) return std::unexpected(book.error());

  Result<device::VirtualServerList> servers = device::ListExpandedVirtualServers(handle);
  if (!servers) return std::unexpected(servers.error());

  InventoryRows rows(*book);
  ColumnWidth profiles_width;
  std::vector<std::string> names;
  std::size_t found = 0;
  for (std::size_t position = 0; position < servers->items.size(); ++position) {
    const device::VirtualServer& server = servers->items[position];
    // A server created or deleted on the device between the two listings shifts the positions:
    // a server is written only into the row that names it.
    const std::optional<int> row = rows.Find(position, server.partition, server.name);
    if (!row) continue;
    ++found;
    names.clear();
    for (const device::Profile& profile : server.profilesReference.items) names.push_back(profile.name);
    if (SetProfilesCell(*book, static_cast<std::uint32_t>(*row), names)) profiles_width.FitJoined(names);
  }
  if (found == 0 && !servers->items.empty()) {
    return Fail(std::string(kErrNoListedServerInWorkbook) + " " + inventory_path);
  }
  LayOutProfilesColumn(*book, profiles_width);

  ShowProgress(Stage::kProfilesSave);
  if (Result<workbook::SavedFile> saved = book->Save(path); !saved) return std::unexpected(saved.error());
  book->Close();
  return {};
}

}  // namespace ltm

// The profiles column pass.
#include "ltm/profiles_pass.hpp"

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

Result<void> WriteProfilesColumn(workbook::Workbook book, const std::string& path, const device::LtmHandle& handle) {
  ColumnWidth profiles_width;
  {
    Result<device::VirtualServerList> servers = device::ListExpandedVirtualServers(handle);
    if (!servers) return std::unexpected(servers.error());

    // Rows are matched on columns A and B, which the profiles cells leave as the inventory pass saved them.
    InventoryRows rows(book);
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
      if (SetProfilesCell(book, static_cast<std::uint32_t>(*row), names)) profiles_width.FitJoined(names);
    }
    if (found == 0 && !servers->items.empty()) return Fail(std::string(kErrNoListedServerInWorkbook) + " " + path);
  }  // the listing is released before the save builds the package
  LayOutProfilesColumn(book, profiles_width);

  ShowProgress(Stage::kProfilesSave);
  return book.Save(path);
}

}  // namespace ltm

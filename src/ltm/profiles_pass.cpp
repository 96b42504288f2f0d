// The profiles column pass.
#include "ltm/profiles_pass.hpp"

#include <vector>

#include "device/query.hpp"
#include "ltm/inventory_layout.hpp"
#include "ltm/inventory_rows.hpp"
#include "ltm/virtual_server.hpp"

namespace ltm {

Result<void> CreateExcel(workbook::Workbook& f, std::span<const std::string> src, int i) {
  return f.SetCell(i + 2, 7, SliceToString(src));
}

Result<void> WriteProfiesToXlsx(const workbook::SavedFile& inventory, const std::string& file,
                                const device::LtmHandle& ltmclient) {
  Result<workbook::Workbook> opened = workbook::Workbook::Open(inventory);
  if (!opened) return std::unexpected(opened.error());
  workbook::Workbook& f = *opened;

  const device::QueryParameters parameters{{"expandSubcollections", {"true"}}};
  Result<device::DeviceVirtualServerList> vslist = device::ListVirtualServers(ltmclient, parameters);
  if (!vslist) return std::unexpected(vslist.error());

  InventoryRows rows(f);
  ColumnWidth profiles_width;
  std::vector<std::string> names;
  std::size_t found = 0;
  for (std::size_t key = 0; key < vslist->items.size(); ++key) {
    const device::DeviceVirtualServer& server = vslist->items[key];
    // A server created or deleted on the device between the two listings shifts the positions:
    // a server is written only into the row that names it.
    const std::optional<int> row = rows.Find(key, server.partition, server.name);
    if (!row) continue;
    ++found;
    names.clear();
    for (const device::DeviceProfile& profile : server.profilesReference.items) names.push_back(profile.name);
    if (CreateExcel(f, names, *row - 2)) profiles_width.FitJoined(names);
  }
  if (found == 0 && !vslist->items.empty()) {
    return Fail(std::string(kErrNoListedServerInWorkbook) + " " + inventory.path);
  }
  LayOutProfilesColumn(f, profiles_width);

  if (Result<workbook::SavedFile> saved = f.Save(file); !saved) return std::unexpected(saved.error());
  (void)f.Close();
  return {};
}

}  // namespace ltm

// The profiles column pass.
#include "ltm/profiles_pass.hpp"

#include <vector>

#include "device/url.hpp"
#include "ltm/fatal_report.hpp"
#include "ltm/inventory_layout.hpp"
#include "ltm/inventory_rows.hpp"
#include "ltm/virtual_server.hpp"

namespace ltm {

Result<void> CreateExcel(workbook::Workbook& f, std::span<const std::string> src, int i) {
  return f.SetCellText(kInventorySheet, "G" + std::to_string(i + 2), SliceToString(src));
}

Result<void> WriteProfiesToXlsx(const std::string& file, const device::LtmHandle& ltmclient) {
  Result<workbook::Workbook> opened = workbook::Workbook::Open(file);
  if (!opened) FatalReport(opened.error());
  workbook::Workbook& f = *opened;

  const device::QueryParameters parameters{{"expandSubcollections", {"true"}}};
  Result<device::VirtualServerList> vslist = device::ListVirtualServers(ltmclient, parameters);
  if (!vslist) FatalReport(vslist.error());

  InventoryRows rows(f);
  ColumnWidth profiles_width;
  std::vector<std::string> names;
  for (std::size_t key = 0; key < vslist->items.size(); ++key) {
    const device::VirtualServer& server = vslist->items[key];
    // A server created or deleted on the device between the two listings shifts the positions:
    // a server is written only into the row that names it.
    const std::optional<int> row = rows.Find(key, server.partition, server.name);
    if (!row) continue;
    names.clear();
    for (const device::Profile& profile : server.profilesReference.items) names.push_back(profile.name);
    if (CreateExcel(f, names, *row - 2)) profiles_width.FitJoined(names);
  }
  LayOutProfilesColumn(f, profiles_width);

  if (Result<void> saved = f.Save(file); !saved) FatalReport(saved.error());
  (void)f.Close();
  return {};
}

}  // namespace ltm

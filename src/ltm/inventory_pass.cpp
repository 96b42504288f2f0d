// The inventory pass.
#include "ltm/inventory_pass.hpp"

#include "ltm/fatal_report.hpp"
#include "ltm/inventory_layout.hpp"
#include "ltm/sheet_writer.hpp"
#include "ltm/startup_workbook.hpp"

namespace ltm {

Result<std::vector<VirtualServer>> ReadInventoryRows(const device::LtmHandle& ltmclient) {
  Result<device::VirtualServerList> vslist = device::ListVirtualServers(ltmclient);
  if (!vslist) return std::unexpected(vslist.error());

  std::vector<VirtualServer> rows;
  rows.reserve(vslist->items.size());
  std::vector<std::string> poolmembernames;
  for (const device::VirtualServer& server : vslist->items) {
    poolmembernames.clear();
    // Forwarding and redirect servers have no pool: there is nothing to list, and a request for
    // an empty pool name can only fail.
    if (!server.pool.empty()) {
      // The full path names the pool: its last segment alone names a pool of /Common.
      Result<device::PoolMemberList> members = device::ListPoolMembers(ltmclient, server.pool);
      if (!members) return std::unexpected(members.error());
      for (device::PoolMember& member : members->items) poolmembernames.push_back(std::move(member.name));
    }
    const std::string snatpoolname = StringSplitSubString(server.sourceAddressTranslation.pool);
    rows.push_back(StructToStruct(server, snatpoolname, poolmembernames));
  }
  return rows;
}

Result<void> WriteVirtualServerToXlsx(VirtualServer, const std::string& file, const device::LtmHandle& ltmclient) {
  Result<std::vector<VirtualServer>> rows = ReadInventoryRows(ltmclient);
  if (!rows) FatalReport(rows.error());

  workbook::Workbook book = WriteXlsx(kInventorySheet, *rows);
  LayOutInventorySheet(book, *rows);

  // The start-up task saves at the same path; its save must lie wholly before this one.
  WaitForStartupWorkbook();
  if (Result<void> saved = book.Save(file); !saved) FatalReport(saved.error());
  return {};
}

}  // namespace ltm

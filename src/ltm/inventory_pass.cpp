// The inventory pass.
#include "ltm/inventory_pass.hpp"

#include <string>

#include "ltm/inventory_sheet.hpp"
#include "ltm/progress_line.hpp"

namespace ltm {

Result<std::vector<InventoryRow>> ReadInventoryRows(const device::LtmHandle& handle) {
  Result<device::VirtualServerList> servers = device::ListVirtualServers(handle);
  if (!servers) return std::unexpected(servers.error());
  if (servers->items.size() > kMaxServerRows) {
    return Fail("the device lists " + std::to_string(servers->items.size()) + " virtual servers; one sheet holds " +
                std::to_string(kMaxServerRows));
  }

  std::vector<InventoryRow> rows;
  rows.reserve(servers->items.size());
  std::vector<std::string> member_names;
  for (const device::VirtualServer& server : servers->items) {
    ShowProgress(Stage::kPoolMembers, rows.size() + 1, servers->items.size());
    member_names.clear();
    // Forwarding and redirect servers have no pool: there is nothing to list, and a request for
    // an empty pool name can only fail.
    if (!server.pool.empty()) {
      // The full path names the pool: its last segment alone names a pool of /Common.
      Result<device::PoolMemberList> members = device::ListPoolMembers(handle, server.pool);
      if (!members) return std::unexpected(members.error());
      for (device::PoolMember& member : members->items) member_names.push_back(std::move(member.name));
    }
    const std::string snat_pool = LastPathSegment(server.sourceAddressTranslation.pool);
    rows.push_back(FlattenVirtualServer(server, snat_pool, member_names));
  }
  return rows;
}

}  // namespace ltm

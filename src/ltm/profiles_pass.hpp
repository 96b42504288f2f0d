// The profiles column pass: each virtual server's profile names, from the listing with expanded
// subcollections, put into the profiles of the inventory row that shows that server.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "device/records.hpp"
#include "ltm/inventory_row.hpp"

namespace ltm {

// Fixed text of the failure when no listed virtual server has a row in the inventory.
inline constexpr std::string_view kErrNoListedServerInWorkbook = "none of the listed virtual servers has a row in";

// Sets the profiles of each row that a server of `servers` finds to that server's profile names,
// joined with one blank, and gives the number of servers that some row names. A server is named by
// its partition, folder (subPath) and name, whole texts. It finds the row at its own position in
// `servers` when that row names it, as it does whenever the device's list did not change between
// the two listings; otherwise the one row that names it. A server created since has no row, and
// one that several rows name away from its position finds none of them; rows that no server finds
// keep their profiles.
std::size_t FillProfiles(std::span<InventoryRow> rows, std::span<const device::VirtualServer> servers);

}  // namespace ltm

// The inventory pass: every virtual server with its pool's members, one row each.
#pragma once

#include <vector>

#include "device/ltm_handle.hpp"
#include "error.hpp"
#include "ltm/inventory_row.hpp"

namespace ltm {

// The rows of all virtual servers in the order of the device's listing: one listing of the
// virtual servers, then one member listing per virtual server that has a pool. The first failed
// listing's error, and no rows; a listing of more servers than one sheet holds fails at once
// ("the device lists N virtual servers; one sheet holds 1048575"), before any member listing.
Result<std::vector<InventoryRow>> ReadInventoryRows(const device::LtmHandle& handle);

}  // namespace ltm

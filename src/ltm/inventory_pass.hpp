// The inventory pass: every virtual server with its pool's members, one row each, saved as the
// workbook at the workbook path.
#pragma once

#include <string>
#include <vector>

#include "device/ltm_handle.hpp"
#include "error.hpp"
#include "ltm/inventory_row.hpp"
#include "workbook/workbook.hpp"

namespace ltm {

// The rows of all virtual servers in the order of the device's listing: one listing of the
// virtual servers, then one member listing per virtual server that has a pool. The first failed
// listing's error, and no rows.
Result<std::vector<InventoryRow>> ReadInventoryRows(const device::LtmHandle& handle);

// Writes the rows into a new workbook and saves it at `path`. Gives the workbook as saved, for the profiles pass to
// fill in and save again; nothing of this pass reaches `path` unless every listing succeeded. Errors: the listing's or
// the save's.
Result<workbook::Workbook> WriteInventory(const std::string& path, const device::LtmHandle& handle);

}  // namespace ltm

// The profiles column pass: each virtual server's profile names written into column G of its row
// in the inventory workbook, the workbook saved again.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "device/ltm_handle.hpp"
#include "error.hpp"
#include "workbook/workbook.hpp"

namespace ltm {

// Fixed text of the failure when no listed virtual server has a row in the inventory.
inline constexpr std::string_view kErrNoListedServerInWorkbook = "none of the listed virtual servers has a row in";

// Writes the profile names, joined with one blank, into the profiles cell of sheet row `row`,
// replacing what it held. The cell write's failure, if any.
Result<void> SetProfilesCell(workbook::Workbook& book, std::uint32_t row, std::span<const std::string> profiles);

// Takes the inventory workbook as the inventory pass saved it (held in memory, never read back from
// the file, which another run or any writer of it may have replaced or rewritten since), lists the
// virtual servers with their subcollections expanded and writes each one's profiles into its row
// (see InventoryRows for how a server finds its row; one that has none is skipped, as is a cell
// that cannot be written), and saves the workbook at `path`. A listing none of whose servers has a
// row fails ("none of the listed virtual servers has a row in PATH"): the device's servers changed
// between the listings. Errors: those of the listing and the save; the file then keeps what the
// inventory pass saved, or what took its place since.
Result<void> WriteProfilesColumn(workbook::Workbook book, const std::string& path, const device::LtmHandle& handle);

}  // namespace ltm

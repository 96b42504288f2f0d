// The profiles column pass: the saved inventory reopened, each virtual server's profile names
// written into column G of its row, the workbook saved again.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "device/ltm_handle.hpp"
#include "error.hpp"
#include "workbook/workbook.hpp"

namespace ltm {

// Writes the profile names `src`, joined with one blank, into cell G(i + 2) of sheet "Sheet1" as
// text, replacing what it held. The cell write's failure, if any.
// The name is kept on purpose: it is the system's name for this cell write, and other tools and
// operators' scripts call it so.
Result<void> CreateExcel(workbook::Workbook& f, std::span<const std::string> src, int i);

// Fixed text of the failure when no listed virtual server has a row in the inventory read back.
inline constexpr std::string_view kErrNoListedServerInWorkbook = "none of the listed virtual servers has a row in";

// Reads back the inventory the inventory pass saved (through its held descriptor, never by the
// path, where another run may have saved since), lists the virtual servers with their
// subcollections expanded and writes each one's profiles into its row (see InventoryRows for how
// a server finds its row; one that has none is skipped, as is a cell that cannot be written),
// saves the workbook at `file` and closes it. A listing none of whose servers has a row fails
// ("none of the listed virtual servers has a row in PATH"): the rows read are not the ones this
// run listed. Errors: those of reading, the listing and the save; the file then keeps what the
// inventory pass saved, or what took its place since.
Result<void> WriteProfiesToXlsx(const workbook::SavedFile& inventory, const std::string& file,
                                const device::LtmHandle& ltmclient);

}  // namespace ltm

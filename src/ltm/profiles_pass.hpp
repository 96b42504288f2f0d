// The profiles column pass: the saved inventory reopened, each virtual server's profile names
// written into column G of its row, the workbook saved again.
#pragma once

#include <span>
#include <string>

#include "device/ltm_handle.hpp"
#include "error.hpp"
#include "workbook/workbook.hpp"

namespace ltm {

// Writes the profile names `src`, joined with one blank, into cell G(i + 2) of sheet "Sheet1" as
// text, replacing what it held. The cell write's failure, if any.
// The name is kept on purpose: it is the system's name for this cell write, and other tools and
// operators' scripts call it so.
Result<void> CreateExcel(workbook::Workbook& f, std::span<const std::string> src, int i);

// Opens the workbook at `file`, lists the virtual servers with their subcollections expanded and
// writes each one's profiles into its row (see InventoryRows for how a server finds its row; one
// that has none is skipped, as is a cell that cannot be written), saves the workbook at `file`
// and closes it. Every failure ends the process with a fatal report; the file then keeps what the
// inventory pass saved. Always returns an empty error.
// The name, spelled Profies, is kept on purpose: it is the system's name for this pass, and other
// tools and operators' scripts call it so.
Result<void> WriteProfiesToXlsx(const std::string& file, const device::LtmHandle& ltmclient);

}  // namespace ltm

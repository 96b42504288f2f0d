// The workbook part (xl/workbook.xml): the one sheet, "Sheet1", and its filter's name.
#pragma once

#include <optional>
#include <string>

#include "workbook/sheet_layout.hpp"

namespace workbook {

// The sheet points at relationship rId2; a filter gets the hidden _xlnm._FilterDatabase name
// that Excel keeps beside it.
std::string WriteWorkbookPart(const std::optional<CellRange>& auto_filter);

}  // namespace workbook

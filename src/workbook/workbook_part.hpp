// The workbook part (xl/workbook.xml): the sheets in order, the active tab and the filters' names.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "error.hpp"

namespace workbook {

struct SheetEntry {
  std::string name;
  std::string auto_filter;  // the sheet's filter range ("A1:L4"); empty for none
};

// Sheet n (from 1) points at relationship rId(n+1); each filter gets the hidden
// _xlnm._FilterDatabase name that Excel keeps beside it.
std::string WriteWorkbookPart(std::span<const SheetEntry> sheets, int active);

struct WorkbookPartContent {
  std::vector<std::string> names;
  int active = 0;
};

// The sheet names and the active tab. The filters' names are the sheets' business: the caller
// checks the whole part against WriteWorkbookPart once the sheets are read.
// Errors: "xl/workbook.xml: unexpected content at offset N".
Result<WorkbookPartContent> ReadWorkbookPart(std::string_view xml);

}  // namespace workbook

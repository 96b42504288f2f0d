// The relationship parts: _rels/.rels (the package's start) and xl/_rels/workbook.xml.rels.
#pragma once

#include <string>

namespace workbook {

// Points at xl/workbook.xml and both property parts.
std::string WriteRootRelationships();

// Points from the workbook at the styles (rId1), the worksheet (rId2) and, when `strings`, the
// shared strings (rId3).
std::string WriteWorkbookRelationships(bool strings);

}  // namespace workbook

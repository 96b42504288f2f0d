// The relationship parts: _rels/.rels (the package's start) and xl/_rels/workbook.xml.rels.
#pragma once

#include <cstddef>
#include <string>

namespace workbook {

// Points at xl/workbook.xml and both property parts.
std::string WriteRootRelationships();

// Points from the workbook at the styles (rId1), worksheet n (rId(n+1)) and, when `strings`, the
// shared strings (the id after the last sheet's).
std::string WriteWorkbookRelationships(std::size_t sheets, bool strings);

}  // namespace workbook

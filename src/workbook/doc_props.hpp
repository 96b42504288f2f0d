// The package parts around the workbook of a new file: _rels/.rels and the document properties.
#pragma once

#include <ctime>
#include <string>

namespace workbook {

// Points at xl/workbook.xml and both property parts.
std::string RootRelationships();
// docProps/app.xml: the application that wrote the file.
std::string AppProperties();
// docProps/core.xml: created and modified at `when` (UTC).
std::string CoreProperties(std::time_t when);

}  // namespace workbook

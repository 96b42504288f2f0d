// The package part [Content_Types].xml: the media type of every part.
#pragma once

#include <string>

namespace workbook {

// What the package declares its workbook part to be.
enum class WorkbookKind { kWorkbook, kMacroEnabledWorkbook, kTemplate, kMacroEnabledTemplate, kAddIn };

// The part for a package of one worksheet, with the shared strings part when `strings`, whose
// workbook part is of `kind`.
std::string WriteContentTypes(WorkbookKind kind, bool strings);

}  // namespace workbook

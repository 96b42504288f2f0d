// The package part [Content_Types].xml: the media type of every part.
#pragma once

#include <string>
#include <string_view>

namespace workbook {

// The media type of the workbook part for a file extension (".xlsx", ".xlsm", ".xltx", ".xltm",
// ".xlam"); empty for any other.
std::string_view WorkbookContentType(std::string_view extension);

// The part for a package of one worksheet, with the shared strings part when `strings`, whose
// workbook part has the media type `workbook_type`.
std::string WriteContentTypes(std::string_view workbook_type, bool strings);

}  // namespace workbook

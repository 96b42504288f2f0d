// The names of the package's parts, and the targets relationships give for them.
#pragma once

#include <string_view>

namespace workbook {

inline constexpr std::string_view kContentTypesPart = "[Content_Types].xml";
inline constexpr std::string_view kRootRelationshipsPart = "_rels/.rels";
inline constexpr std::string_view kAppPropertiesPart = "docProps/app.xml";
inline constexpr std::string_view kCorePropertiesPart = "docProps/core.xml";
inline constexpr std::string_view kWorkbookPart = "xl/workbook.xml";
inline constexpr std::string_view kWorkbookRelationshipsPart = "xl/_rels/workbook.xml.rels";
inline constexpr std::string_view kStylesPart = "xl/styles.xml";
inline constexpr std::string_view kSharedStringsPart = "xl/sharedStrings.xml";
inline constexpr std::string_view kWorksheetPart = "xl/worksheets/sheet1.xml";

// `part` as a relationship of the workbook part targets it: relative to the workbook part's folder.
constexpr std::string_view FromWorkbookFolder(std::string_view part) {
  return part.substr(kWorkbookPart.find('/') + 1);
}
static_assert(FromWorkbookFolder(kWorksheetPart) == "worksheets/sheet1.xml");

}  // namespace workbook

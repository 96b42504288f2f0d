// The package part [Content_Types].xml: the media type of every part.
#include "workbook/content_types.hpp"

#include <string_view>

#include "workbook/part_names.hpp"
#include "workbook/xml_text.hpp"

namespace workbook {
namespace {

// Builds the XML as one string: the declaration, defaults by file extension, then an override for
// each part that needs its own type. The kind changes only the workbook part's entry, and
// `strings` only decides whether the shared strings entry is there.
std::string_view WorkbookContentType(WorkbookKind kind) {
  switch (kind) {
    case WorkbookKind::kWorkbook: return "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml";
    case WorkbookKind::kMacroEnabledWorkbook: return "application/vnd.ms-excel.sheet.macroEnabled.main+xml";
    case WorkbookKind::kTemplate:
      return "application/vnd.openxmlformats-officedocument.spreadsheetml.template.main+xml";
    case WorkbookKind::kMacroEnabledTemplate: return "application/vnd.ms-excel.template.macroEnabled.main+xml";
    case WorkbookKind::kAddIn: return "application/vnd.ms-excel.addin.macroEnabled.main+xml";
  }
  // Reached only by a value outside the five enumerators; the workbook part would then be declared
  // with an empty type.
  return {};
}

// Part names are kept without a leading slash, which is added here: "xl/workbook.xml" is written
// as "/xl/workbook.xml". Nothing is escaped, so both texts must be free of XML special characters,
// as the constants passed below are.
void AppendOverride(std::string& out, std::string_view part, std::string_view type) {
  out.append("<Override PartName=\"/").append(part).append("\" ContentType=\"").append(type).append("\"/>");
}

}  // namespace

std::string WriteContentTypes(WorkbookKind kind, bool strings) {
  std::string out(kXmlDeclaration);
  // The "rels" default covers the relationship parts, so they get no override below. The other
  // parts end in .xml and would count as plain application/xml without one.
  out.append(
      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
      "<Default Extension=\"xml\" ContentType=\"application/xml\"/>");
  AppendOverride(out, kCorePropertiesPart, "application/vnd.openxmlformats-package.core-properties+xml");
  AppendOverride(out, kAppPropertiesPart, "application/vnd.openxmlformats-officedocument.extended-properties+xml");
  AppendOverride(out, kStylesPart, "application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml");
  AppendOverride(out, kWorksheetPart, "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml");
  AppendOverride(out, kWorkbookPart, WorkbookContentType(kind));
  // Must agree with whether the package really holds the shared strings part, since the override
  // names it.
  if (strings) {
    AppendOverride(out, kSharedStringsPart,
                   "application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml");
  }
  out.append("</Types>");
  return out;
}

}  // namespace workbook

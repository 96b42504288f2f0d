// The package part [Content_Types].xml: the media type of every part.
#include "workbook/content_types.hpp"

#include "workbook/xml_text.hpp"

namespace workbook {
namespace {

constexpr std::string_view kExtensionTypes[][2] = {
    {".xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"},
    {".xlsm", "application/vnd.ms-excel.sheet.macroEnabled.main+xml"},
    {".xltx", "application/vnd.openxmlformats-officedocument.spreadsheetml.template.main+xml"},
    {".xltm", "application/vnd.ms-excel.template.macroEnabled.main+xml"},
    {".xlam", "application/vnd.ms-excel.addin.macroEnabled.main+xml"},
};

void AppendOverride(std::string& out, std::string_view part, std::string_view type) {
  out.append("<Override PartName=\"/").append(part).append("\" ContentType=\"").append(type).append("\"/>");
}

}  // namespace

std::string_view WorkbookContentType(std::string_view extension) {
  for (const auto& [known, type] : kExtensionTypes) {
    if (extension == known) return type;
  }
  return {};
}

std::string WriteContentTypes(std::string_view workbook_type, bool strings) {
  std::string out(kXmlDeclaration);
  out.append(
      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
      "<Default Extension=\"xml\" ContentType=\"application/xml\"/>");
  AppendOverride(out, "docProps/core.xml", "application/vnd.openxmlformats-package.core-properties+xml");
  AppendOverride(out, "docProps/app.xml", "application/vnd.openxmlformats-officedocument.extended-properties+xml");
  AppendOverride(out, "xl/styles.xml", "application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml");
  AppendOverride(out, "xl/worksheets/sheet1.xml",
                 "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml");
  AppendOverride(out, "xl/workbook.xml", workbook_type);
  if (strings) {
    AppendOverride(out, "xl/sharedStrings.xml",
                   "application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml");
  }
  out.append("</Types>");
  return out;
}

}  // namespace workbook

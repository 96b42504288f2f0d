// The relationship parts: _rels/.rels (the package's start) and xl/_rels/workbook.xml.rels.
#include "workbook/relationships.hpp"

#include <string_view>

#include "workbook/part_names.hpp"
#include "workbook/xml_text.hpp"

namespace workbook {
namespace {

// Builds the two relationship parts as text: each function starts with the XML declaration and the
// shared opening tag, adds one element per target through AppendRelationship, then closes the
// root. Ids are passed as fixed numbers, so a part comes out the same for the same input.
constexpr std::string_view kHead =
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";

// Type and target go in unescaped, so callers must pass text without quotes, ampersands or angle
// brackets. An id of 2 becomes "rId2".
void AppendRelationship(std::string& out, std::size_t id, std::string_view type, std::string_view target) {
  out.append("<Relationship Id=\"rId").append(std::to_string(id)).append("\" Type=\"").append(type);
  out.append("\" Target=\"").append(target).append("\"/>");
}

}  // namespace

std::string WriteRootRelationships() {
  std::string out(kXmlDeclaration);
  out.append(kHead);
  AppendRelationship(out, 1, "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument",
                     kWorkbookPart);
  AppendRelationship(out, 2, "http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties",
                     kCorePropertiesPart);
  AppendRelationship(out, 3, "http://schemas.openxmlformats.org/officeDocument/2006/relationships/extended-properties",
                     kAppPropertiesPart);
  out.append("</Relationships>");
  return out;
}

std::string WriteWorkbookRelationships(bool strings) {
  std::string out(kXmlDeclaration);
  out.append(kHead);
  // Targets here are resolved against the workbook part's own folder, not the package root, hence
  // FromWorkbookFolder.
  AppendRelationship(out, 1, "http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles",
                     FromWorkbookFolder(kStylesPart));
  AppendRelationship(out, 2, "http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet",
                     FromWorkbookFolder(kWorksheetPart));
  // The optional entry comes last, so leaving it out never renumbers rId1 or rId2. Workbook::Save
  // adds the strings part under the same flag, which keeps this target from dangling.
  if (strings) {
    AppendRelationship(out, 3, "http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings",
                       FromWorkbookFolder(kSharedStringsPart));
  }
  out.append("</Relationships>");
  return out;
}

}  // namespace workbook

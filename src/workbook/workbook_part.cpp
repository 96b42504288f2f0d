// The workbook part (xl/workbook.xml): the one sheet, "Sheet1", and its filter's name.
#include "workbook/workbook_part.hpp"

#include "workbook/cell_ref.hpp"
#include "workbook/xml_text.hpp"

namespace workbook {

// Builds the part by appending fixed markup in schema order, with a definedNames block between the
// sheets and the closing tag only when a filter range is given.
std::string WriteWorkbookPart(const std::optional<CellRange>& auto_filter) {
  std::string out(kXmlDeclaration);
  out.append(
      "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
      "<bookViews><workbookView/></bookViews>"
      "<sheets><sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId2\"/></sheets>");
  if (auto_filter) {
    // localSheetId counts sheets from 0, unlike the sheetId above, so 0 ties the name to Sheet1.
    out.append("<definedNames><definedName name=\"_xlnm._FilterDatabase\" localSheetId=\"0\" hidden=\"1\">'Sheet1'!");
    out.append(FormatRange(*auto_filter, true)).append("</definedName></definedNames>");
  }
  out.append("</workbook>");
  return out;
}

}  // namespace workbook

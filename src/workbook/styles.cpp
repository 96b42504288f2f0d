// The style sheet (xl/styles.xml): the default cell format, and a bold one once a layout asks for it.
#include "workbook/styles.hpp"

#include "workbook/xml_text.hpp"

namespace workbook {

// Puts together the style sheet from fixed fragments, with the bold flag adding a second font and
// a second cell format. Entries refer to each other by position, so the order within each list
// matters.
std::string WriteStyles(bool bold) {
  std::string out(kXmlDeclaration);
  out.append("<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">");
  // Each count must equal the elements that follow, so the flag that picks the count also decides
  // whether the extra element is written.
  out.append(bold ? "<fonts count=\"2\">" : "<fonts count=\"1\">");
  out.append("<font><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/></font>");
  if (bold) out.append("<font><b/><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/></font>");
  out.append(
      "</fonts>"
      "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
      "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
      "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
      "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>");
  out.append(bold ? "<cellXfs count=\"2\">" : "<cellXfs count=\"1\">");
  out.append("<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>");
  // Being second in cellXfs gives this format index 1, which is kBoldStyle; its fontId 1 likewise
  // picks the second font, present under the same flag.
  if (bold) out.append("<xf numFmtId=\"0\" fontId=\"1\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyFont=\"1\"/>");
  out.append(
      "</cellXfs>"
      "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
      "<dxfs count=\"0\"/>"
      "<tableStyles count=\"0\" defaultTableStyle=\"TableStyleMedium9\" defaultPivotStyle=\"PivotStyleLight16\"/>"
      "</styleSheet>");
  return out;
}

}  // namespace workbook

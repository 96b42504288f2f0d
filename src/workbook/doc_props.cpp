// The package parts around the workbook of a new file: _rels/.rels and the document properties.
#include "workbook/doc_props.hpp"

#include "workbook/relationships.hpp"
#include "workbook/xml_dom.hpp"

namespace workbook {

std::string RootRelationships() {
  Relationships rels;
  rels.items = {{"rId1", std::string(kRelOfficeDocument), "xl/workbook.xml", ""},
                {"rId2", std::string(kRelCoreProperties), "docProps/core.xml", ""},
                {"rId3", std::string(kRelExtendedProperties), "docProps/app.xml", ""}};
  return rels.Write();
}

std::string AppProperties() {
  std::string out(kXmlDeclaration);
  out.append(
      "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\" "
      "xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\">"
      "<Application>ltm-export</Application><DocSecurity>0</DocSecurity><ScaleCrop>false</ScaleCrop>"
      "<LinksUpToDate>false</LinksUpToDate><SharedDoc>false</SharedDoc>"
      "<HyperlinksChanged>false</HyperlinksChanged><AppVersion>1.0000</AppVersion></Properties>");
  return out;
}

std::string CoreProperties(std::time_t when) {
  std::tm utc{};
  gmtime_r(&when, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
  std::string out(kXmlDeclaration);
  out.append(
      "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
      "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\" "
      "xmlns:dcmitype=\"http://purl.org/dc/dcmitype/\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
      "<dcterms:created xsi:type=\"dcterms:W3CDTF\">");
  out.append(stamp);
  out.append("</dcterms:created><dcterms:modified xsi:type=\"dcterms:W3CDTF\">");
  out.append(stamp);
  out.append("</dcterms:modified></cp:coreProperties>");
  return out;
}

}  // namespace workbook

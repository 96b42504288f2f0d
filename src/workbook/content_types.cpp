// The package part [Content_Types].xml: the media type of every part, by extension or by part name.
#include "workbook/content_types.hpp"

#include <algorithm>

#include "workbook/xml_dom.hpp"
#include "workbook/xml_text.hpp"

namespace workbook {

std::string_view WorkbookContentType(std::string_view extension) {
  if (extension == ".xlsx") return "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml";
  if (extension == ".xlsm") return "application/vnd.ms-excel.sheet.macroEnabled.main+xml";
  if (extension == ".xltx") return "application/vnd.openxmlformats-officedocument.spreadsheetml.template.main+xml";
  if (extension == ".xltm") return "application/vnd.ms-excel.template.macroEnabled.main+xml";
  if (extension == ".xlam") return "application/vnd.ms-excel.addin.macroEnabled.main+xml";
  return {};
}

void ContentTypes::SetOverride(std::string_view part, std::string_view type) {
  for (Override& o : overrides) {
    if (o.part == part) {
      o.type = type;
      return;
    }
  }
  overrides.push_back({std::string(part), std::string(type)});
}

void ContentTypes::RemoveOverride(std::string_view part) {
  std::erase_if(overrides, [&](const Override& o) { return o.part == part; });
}

std::string ContentTypes::Write() const {
  std::string out(kXmlDeclaration);
  out.append("<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">");
  for (const Default& d : defaults) {
    out.append("<Default Extension=\"");
    AppendAttr(out, d.extension);
    out.append("\" ContentType=\"");
    AppendAttr(out, d.type);
    out.append("\"/>");
  }
  for (const Override& o : overrides) {
    out.append("<Override PartName=\"/");
    AppendAttr(out, o.part);
    out.append("\" ContentType=\"");
    AppendAttr(out, o.type);
    out.append("\"/>");
  }
  out.append("</Types>");
  return out;
}

Result<ContentTypes> ContentTypes::Read(std::string_view xml) {
  pugi::xml_document doc;
  if (auto parsed = ParseXml(doc, xml, "[Content_Types].xml"); !parsed) return std::unexpected(parsed.error());
  ContentTypes types;
  for (pugi::xml_node node : doc.document_element().children()) {
    if (LocalName(node) == "Default") {
      types.defaults.push_back({node.attribute("Extension").value(), node.attribute("ContentType").value()});
    } else if (LocalName(node) == "Override") {
      std::string part = node.attribute("PartName").value();
      if (part.starts_with('/')) part.erase(0, 1);
      types.overrides.push_back({std::move(part), node.attribute("ContentType").value()});
    }
  }
  return types;
}

}  // namespace workbook

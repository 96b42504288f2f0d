// Relationship parts (_rels/*.rels): how one package part points at others.
#include "workbook/relationships.hpp"

#include <algorithm>

#include "workbook/xml_dom.hpp"
#include "workbook/xml_text.hpp"

namespace workbook {

bool IsRelType(std::string_view type, std::string_view kind) {
  const std::size_t slash = kind.rfind('/');
  const std::string_view tail = kind.substr(slash);
  return type == kind || (type.ends_with(tail) && type.size() > tail.size());
}

const Relationship* Relationships::FindType(std::string_view kind) const {
  for (const Relationship& r : items) {
    if (IsRelType(r.type, kind)) return &r;
  }
  return nullptr;
}

const Relationship* Relationships::FindId(std::string_view id) const {
  for (const Relationship& r : items) {
    if (r.id == id) return &r;
  }
  return nullptr;
}

std::string Relationships::NewId() const {
  for (std::size_t n = items.size() + 1;; ++n) {
    std::string id = "rId" + std::to_string(n);
    if (FindId(id) == nullptr) return id;
  }
}

void Relationships::RemoveType(std::string_view kind) {
  std::erase_if(items, [&](const Relationship& r) { return IsRelType(r.type, kind); });
}

std::string Relationships::Write() const {
  std::string out(kXmlDeclaration);
  out.append("<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">");
  for (const Relationship& r : items) {
    out.append("<Relationship Id=\"");
    AppendAttr(out, r.id);
    out.append("\" Type=\"");
    AppendAttr(out, r.type);
    out.append("\" Target=\"");
    AppendAttr(out, r.target);
    if (!r.target_mode.empty()) {
      out.append("\" TargetMode=\"");
      AppendAttr(out, r.target_mode);
    }
    out.append("\"/>");
  }
  out.append("</Relationships>");
  return out;
}

Result<Relationships> Relationships::Read(std::string_view xml, std::string_view part) {
  pugi::xml_document doc;
  if (auto parsed = ParseXml(doc, xml, part); !parsed) return std::unexpected(parsed.error());
  Relationships rels;
  for (pugi::xml_node node : doc.document_element().children()) {
    if (LocalName(node) != "Relationship") continue;
    rels.items.push_back({node.attribute("Id").value(), node.attribute("Type").value(),
                          node.attribute("Target").value(), node.attribute("TargetMode").value()});
  }
  return rels;
}

std::string RelsPartOf(std::string_view part) {
  const std::size_t slash = part.rfind('/');
  if (slash == std::string_view::npos) return "_rels/" + std::string(part) + ".rels";
  return std::string(part.substr(0, slash + 1)) + "_rels/" + std::string(part.substr(slash + 1)) + ".rels";
}

std::string ResolveTarget(std::string_view source, std::string_view target) {
  std::string joined;
  if (target.starts_with('/')) {
    joined = target.substr(1);
  } else {
    const std::size_t slash = source.rfind('/');
    joined = std::string(slash == std::string_view::npos ? "" : source.substr(0, slash + 1)) + std::string(target);
  }
  std::vector<std::string> segments;
  std::size_t start = 0;
  while (start <= joined.size()) {
    std::size_t end = joined.find('/', start);
    if (end == std::string::npos) end = joined.size();
    const std::string segment = joined.substr(start, end - start);
    if (segment == "..") {
      if (!segments.empty()) segments.pop_back();
    } else if (!segment.empty() && segment != ".") {
      segments.push_back(segment);
    }
    start = end + 1;
  }
  std::string out;
  for (const std::string& segment : segments) {
    if (!out.empty()) out.push_back('/');
    out.append(segment);
  }
  return out;
}

std::string RelativeTarget(std::string_view source, std::string_view part) {
  const std::size_t slash = source.rfind('/');
  const std::string_view folder = slash == std::string_view::npos ? "" : source.substr(0, slash + 1);
  if (part.starts_with(folder)) return std::string(part.substr(folder.size()));
  return "/" + std::string(part);
}

}  // namespace workbook

// Helpers for the parts kept as pugixml documents: parsing with a part-named error, printing, lookups.
#include "workbook/xml_dom.hpp"

#include <algorithm>

namespace workbook {
namespace {

// Wraps pugixml so that parts can be edited whatever namespace prefix they use: ParseXml loads a
// tree, Child and ChildInOrder find elements by local name, and PrintXml and AppendNode send nodes
// through one string writer. A lookup that finds nothing returns a null node or attribute, which
// tests false; searching a null node again just gives null. SetAttribute, by contrast, matches the
// full attribute name.
struct StringWriter : pugi::xml_writer {
  std::string* out;
  explicit StringWriter(std::string* o) : out(o) {}
  // pugixml may hand over its output in several chunks, so each call appends.
  void write(const void* data, size_t size) override { out->append(static_cast<const char*>(data), size); }
};

constexpr unsigned kPrintFlags = pugi::format_raw | pugi::format_no_declaration;

// The view points into the name it is given and lasts only as long as that name.
std::string_view AfterColon(const char* name) {
  std::string_view view(name);
  const std::size_t colon = view.find(':');
  return colon == std::string_view::npos ? view : view.substr(colon + 1);
}

}  // namespace

Result<void> ParseXml(pugi::xml_document& doc, std::string_view xml, std::string_view part) {
  // parse_ws_pcdata_single keeps blank text only where it is an element's sole child: a t element
  // holding one space keeps it, while indentation between elements is dropped.
  const pugi::xml_parse_result result =
      doc.load_buffer(xml.data(), xml.size(), pugi::parse_default | pugi::parse_ws_pcdata_single,
                      pugi::encoding_utf8);
  if (!result) {
    return Fail(std::string(part) + ": " + result.description() + " at offset " + std::to_string(result.offset));
  }
  if (!doc.document_element()) return Fail(std::string(part) + ": no root element");
  return {};
}

std::string PrintXml(const pugi::xml_document& doc) {
  std::string out(kXmlDeclaration);
  StringWriter writer(&out);
  for (pugi::xml_node node = doc.first_child(); node; node = node.next_sibling()) {
    // The output already starts with a declaration, and a second one would make the XML
    // ill-formed.
    if (node.type() == pugi::node_declaration) continue;
    node.print(writer, "", kPrintFlags);
  }
  return out;
}

void AppendNode(std::string& out, const pugi::xml_node& node) {
  StringWriter writer(&out);
  node.print(writer, "", kPrintFlags);
}

std::string_view LocalName(const pugi::xml_node& node) { return AfterColon(node.name()); }
std::string_view LocalName(const pugi::xml_attribute& attribute) { return AfterColon(attribute.name()); }

pugi::xml_node Child(const pugi::xml_node& node, std::string_view name) {
  for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
    if (child.type() == pugi::node_element && LocalName(child) == name) return child;
  }
  return {};
}

pugi::xml_attribute PrefixedAttribute(const pugi::xml_node& node, std::string_view name) {
  for (pugi::xml_attribute attribute = node.first_attribute(); attribute; attribute = attribute.next_attribute()) {
    const std::string_view full(attribute.name());
    // With both id and r:id present, "id" finds r:id; declarations such as xmlns:r are passed
    // over.
    if (full.find(':') != std::string_view::npos && !full.starts_with("xmlns") && LocalName(attribute) == name) {
      return attribute;
    }
  }
  return {};
}

void SetAttribute(pugi::xml_node node, const char* name, std::string_view value) {
  pugi::xml_attribute attribute = node.attribute(name);
  if (!attribute) attribute = node.append_attribute(name);
  // set_value takes a null-terminated string, which a string_view need not be.
  attribute.set_value(std::string(value).c_str());
}

pugi::xml_node ChildInOrder(pugi::xml_node parent, std::string_view name,
                            std::initializer_list<std::string_view> order) {
  if (pugi::xml_node existing = Child(parent, name)) return existing;
  const auto rank = [&](std::string_view n) {
    return static_cast<std::size_t>(std::find(order.begin(), order.end(), n) - order.begin());
  };
  const std::size_t wanted = rank(name);
  // Element names keep the parent's prefix, if any, so a prefixed part stays consistent.
  std::string full(name);
  const std::string_view parent_name(parent.name());
  if (const std::size_t colon = parent_name.find(':'); colon != std::string_view::npos) {
    full = std::string(parent_name.substr(0, colon + 1)) + full;
  }
  for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling()) {
    // Elements the sequence does not name (extensions, alternate content) give no position.
    const std::size_t child_rank = child.type() == pugi::node_element ? rank(LocalName(child)) : order.size();
    // The first child that ranks later marks the spot: cols (4) goes before sheetData (5) and
    // after sheetFormatPr (3). A name the order lacks ranks order.size(), so no child comes later
    // and it is appended.
    if (child_rank < order.size() && child_rank > wanted) {
      return parent.insert_child_before(full.c_str(), child);
    }
  }
  return parent.append_child(full.c_str());
}

}  // namespace workbook

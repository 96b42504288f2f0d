// Helpers for the parts kept as pugixml documents: parsing with a part-named error, printing, lookups.
#pragma once

#include <string>
#include <string_view>

#include <pugixml.hpp>

#include "error.hpp"

namespace workbook {

inline constexpr std::string_view kXmlDeclaration =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

// Errors: "PART: <parser message> at offset N".
Result<void> ParseXml(pugi::xml_document& doc, std::string_view xml, std::string_view part);
// The declaration followed by the document, without added blanks.
std::string PrintXml(const pugi::xml_document& doc);
// Appends one node (and its subtree) without added blanks.
void AppendNode(std::string& out, const pugi::xml_node& node);

// The name without its namespace prefix: "x:row" gives "row".
std::string_view LocalName(const pugi::xml_node& node);
std::string_view LocalName(const pugi::xml_attribute& attribute);
// The first child element whose local name is `name`.
pugi::xml_node Child(const pugi::xml_node& node, std::string_view name);
// The first attribute whose local name is `name` and that carries a prefix, e.g. r:id.
pugi::xml_attribute PrefixedAttribute(const pugi::xml_node& node, std::string_view name);

// Sets an attribute, adding it when missing.
void SetAttribute(pugi::xml_node node, const char* name, std::string_view value);

// Finds the child `name` of `parent`, or inserts it where the schema sequence `order` puts it.
pugi::xml_node ChildInOrder(pugi::xml_node parent, std::string_view name,
                            std::initializer_list<std::string_view> order);

}  // namespace workbook

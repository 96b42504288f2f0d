// The style sheet (xl/styles.xml): fonts and cell formats that cells refer to by index.
#include "workbook/styles.hpp"

#include "workbook/xml_dom.hpp"

namespace workbook {
namespace {

constexpr std::string_view kDefaultStyles =
    "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
    "<fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/></font></fonts>"
    "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
    "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
    "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
    "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
    "<cellXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/></cellXfs>"
    "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
    "<dxfs count=\"0\"/>"
    "<tableStyles count=\"0\" defaultTableStyle=\"TableStyleMedium9\" defaultPivotStyle=\"PivotStyleLight16\"/>"
    "</styleSheet>";

// Children of <styleSheet> in the order the schema gives them.
const std::initializer_list<std::string_view> kStyleSheetOrder = {
    "numFmts", "fonts", "fills", "borders", "cellStyleXfs", "cellXfs", "cellStyles", "dxfs", "tableStyles",
    "colors", "extLst"};

pugi::xml_node Nth(const pugi::xml_node& parent, std::string_view name, std::uint32_t n) {
  for (pugi::xml_node child = Child(parent, name); child; child = child.next_sibling()) {
    if (LocalName(child) != name) continue;
    if (n == 0) return child;
    --n;
  }
  return {};
}

std::uint32_t CountChildren(const pugi::xml_node& parent, std::string_view name) {
  std::uint32_t n = 0;
  for (pugi::xml_node child : parent.children()) n += LocalName(child) == name ? 1 : 0;
  return n;
}

// "x:" for a part written with a namespace prefix, else empty.
std::string Prefix(const pugi::xml_node& node) {
  const std::string_view name(node.name());
  const std::size_t colon = name.find(':');
  return colon == std::string_view::npos ? std::string() : std::string(name.substr(0, colon + 1));
}

bool FontIsBold(const pugi::xml_node& font) {
  const pugi::xml_node b = Child(font, "b");
  if (!b) return false;
  const std::string_view val = b.attribute("val").value();
  return val != "0" && val != "false";
}

bool SameAttribute(const pugi::xml_node& a, const pugi::xml_node& b, const char* name) {
  return std::string_view(a.attribute(name).as_string("0")) == std::string_view(b.attribute(name).as_string("0"));
}

}  // namespace

Styles Styles::Default() {
  Styles styles;
  (void)ParseXml(styles.doc_, kDefaultStyles, "xl/styles.xml");
  return styles;
}

Result<Styles> Styles::Read(std::string_view xml, std::string_view part) {
  Styles styles;
  if (auto parsed = ParseXml(styles.doc_, xml, part); !parsed) return std::unexpected(parsed.error());
  return styles;
}

bool Styles::IsBold(std::uint32_t style) const {
  const pugi::xml_node root = doc_.document_element();
  const pugi::xml_node xf = Nth(Child(root, "cellXfs"), "xf", style);
  if (!xf) return false;
  return FontIsBold(Nth(Child(root, "fonts"), "font", xf.attribute("fontId").as_uint()));
}

std::uint32_t Styles::BoldStyle() {
  pugi::xml_node root = doc_.document_element();
  pugi::xml_node fonts = ChildInOrder(root, "fonts", kStyleSheetOrder);
  pugi::xml_node xfs = ChildInOrder(root, "cellXfs", kStyleSheetOrder);
  if (!Child(fonts, "font")) {
    Styles defaults = Default();
    fonts.append_copy(Nth(Child(defaults.doc_.document_element(), "fonts"), "font", 0));
  }
  pugi::xml_node base = Child(xfs, "xf");
  if (!base) {
    base = xfs.append_child((Prefix(xfs) + "xf").c_str());
    for (const char* name : {"numFmtId", "fontId", "fillId", "borderId", "xfId"}) base.append_attribute(name) = "0";
  }
  std::uint32_t index = 0;
  for (pugi::xml_node xf = base; xf; xf = xf.next_sibling()) {
    if (LocalName(xf) != "xf") continue;
    const bool plain = !xf.first_child() && SameAttribute(xf, base, "numFmtId") && SameAttribute(xf, base, "fillId") &&
                       SameAttribute(xf, base, "borderId") && SameAttribute(xf, base, "xfId");
    if (plain && FontIsBold(Nth(fonts, "font", xf.attribute("fontId").as_uint()))) return index;
    ++index;
  }
  pugi::xml_node base_font = Nth(fonts, "font", base.attribute("fontId").as_uint());
  if (!base_font) base_font = Child(fonts, "font");
  pugi::xml_node bold = fonts.append_copy(base_font);
  bold.prepend_child((Prefix(fonts) + "b").c_str());
  const std::uint32_t font_count = CountChildren(fonts, "font");
  SetAttribute(fonts, "count", std::to_string(font_count));

  pugi::xml_node xf = xfs.append_copy(base);
  SetAttribute(xf, "fontId", std::to_string(font_count - 1));
  SetAttribute(xf, "applyFont", "1");
  SetAttribute(xfs, "count", std::to_string(index + 1));
  return index;
}

std::string Styles::Write() const { return PrintXml(doc_); }

}  // namespace workbook

// The workbook part (xl/workbook.xml): the list of sheets, the active tab and defined names.
#include "workbook/workbook_part.hpp"

#include <algorithm>

#include "workbook/cell_ref.hpp"
#include "workbook/xml_dom.hpp"

namespace workbook {
namespace {

constexpr std::string_view kNewWorkbook =
    "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
    "<bookViews><workbookView/></bookViews><sheets/></workbook>";

constexpr const char* kRelationshipsNamespace = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// Children of <workbook> in the order the schema gives them.
const std::initializer_list<std::string_view> kWorkbookOrder = {
    "fileVersion", "fileSharing", "workbookPr", "workbookProtection", "bookViews", "sheets", "functionGroups",
    "externalReferences", "definedNames", "calcPr", "oleSize", "customWorkbookViews", "pivotCaches",
    "smartTagPr", "smartTagTypes", "webPublishing", "fileRecoveryPr", "webPublishObjects", "extLst"};

std::string Prefix(const pugi::xml_node& node) {
  const std::string_view name(node.name());
  const std::size_t colon = name.find(':');
  return colon == std::string_view::npos ? std::string() : std::string(name.substr(0, colon + 1));
}

// $A$1:$L$4 from A1:L4.
std::string AbsoluteRange(std::string_view range) {
  std::string out;
  std::size_t start = 0;
  while (start <= range.size()) {
    std::size_t end = range.find(':', start);
    if (end == std::string_view::npos) end = range.size();
    auto ref = ParseCellRef(range.substr(start, end - start));
    if (!out.empty()) out.push_back(':');
    if (ref) out.append("$").append(ColumnName(ref->column)).append("$").append(std::to_string(ref->row));
    start = end + 1;
  }
  return out;
}

}  // namespace

WorkbookPart WorkbookPart::New() {
  WorkbookPart part;
  (void)ParseXml(part.doc_, kNewWorkbook, "xl/workbook.xml");
  return part;
}

Result<WorkbookPart> WorkbookPart::Read(std::string_view xml, std::string_view part_name) {
  WorkbookPart part;
  if (auto parsed = ParseXml(part.doc_, xml, part_name); !parsed) return std::unexpected(parsed.error());
  return part;
}

pugi::xml_node WorkbookPart::SheetsNode() { return ChildInOrder(doc_.document_element(), "sheets", kWorkbookOrder); }

std::vector<WorkbookPart::SheetEntry> WorkbookPart::Sheets() const {
  std::vector<SheetEntry> sheets;
  for (pugi::xml_node sheet : Child(doc_.document_element(), "sheets").children()) {
    if (LocalName(sheet) != "sheet") continue;
    sheets.push_back({sheet.attribute("name").value(), PrefixedAttribute(sheet, "id").value()});
  }
  return sheets;
}

// The prefix bound to the relationships namespace on the root ("r:" as a rule), declared when missing.
std::string WorkbookPart::RelPrefix() {
  pugi::xml_node root = doc_.document_element();
  for (pugi::xml_attribute attribute : root.attributes()) {
    const std::string_view name(attribute.name());
    if (name.starts_with("xmlns:") && std::string_view(attribute.value()) == kRelationshipsNamespace) {
      return std::string(name.substr(6)) + ":";
    }
  }
  std::string prefix = "r";
  while (root.attribute(("xmlns:" + prefix).c_str())) prefix += "r";
  root.append_attribute(("xmlns:" + prefix).c_str()) = kRelationshipsNamespace;
  return prefix + ":";
}

void WorkbookPart::AddSheet(std::string_view name, std::string_view rel_id) {
  pugi::xml_node sheets = SheetsNode();
  unsigned max_id = 0;
  for (pugi::xml_node sheet : sheets.children()) max_id = std::max(max_id, sheet.attribute("sheetId").as_uint());
  const std::string rel_attribute = RelPrefix() + "id";
  pugi::xml_node sheet = sheets.append_child((Prefix(sheets) + "sheet").c_str());
  SetAttribute(sheet, "name", name);
  SetAttribute(sheet, "sheetId", std::to_string(max_id + 1));
  SetAttribute(sheet, rel_attribute.c_str(), rel_id);
}

int WorkbookPart::ActiveTab() const {
  const pugi::xml_node view = Child(Child(doc_.document_element(), "bookViews"), "workbookView");
  return view.attribute("activeTab").as_int(0);
}

void WorkbookPart::SetActiveTab(int position) {
  pugi::xml_node root = doc_.document_element();
  pugi::xml_node views = ChildInOrder(root, "bookViews", kWorkbookOrder);
  pugi::xml_node view = Child(views, "workbookView");
  if (!view) view = views.append_child((Prefix(views) + "workbookView").c_str());
  if (position == 0) {
    view.remove_attribute("activeTab");
  } else {
    SetAttribute(view, "activeTab", std::to_string(position));
  }
  // Excel shows no tab left of firstSheet; the active one must not be hidden that way.
  if (view.attribute("firstSheet").as_int(0) > position) SetAttribute(view, "firstSheet", std::to_string(position));
}

void WorkbookPart::SetFilterName(int position, std::string_view sheet_name, std::string_view range) {
  pugi::xml_node root = doc_.document_element();
  pugi::xml_node names = Child(root, "definedNames");
  const std::string local = std::to_string(position);
  if (names) {
    for (pugi::xml_node name = names.first_child(); name;) {
      const pugi::xml_node next = name.next_sibling();
      if (std::string_view(name.attribute("name").value()) == "_xlnm._FilterDatabase" &&
          local == name.attribute("localSheetId").value()) {
        names.remove_child(name);
      }
      name = next;
    }
    if (range.empty() && !names.first_child()) root.remove_child(names);
  }
  if (range.empty()) return;
  if (!names) names = ChildInOrder(root, "definedNames", kWorkbookOrder);
  std::string quoted = "'";
  for (const char c : sheet_name) {
    quoted.push_back(c);
    if (c == '\'') quoted.push_back('\'');
  }
  quoted.append("'!").append(AbsoluteRange(range));
  pugi::xml_node name = names.append_child((Prefix(names) + "definedName").c_str());
  SetAttribute(name, "name", "_xlnm._FilterDatabase");
  SetAttribute(name, "localSheetId", local);
  SetAttribute(name, "hidden", "1");
  name.append_child(pugi::node_pcdata).set_value(quoted.c_str());
}

std::string WorkbookPart::Write() const { return PrintXml(doc_); }

}  // namespace workbook

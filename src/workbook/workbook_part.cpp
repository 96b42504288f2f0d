// The workbook part (xl/workbook.xml): the sheets in order, the active tab and the filters' names.
#include "workbook/workbook_part.hpp"

#include <algorithm>

#include "text/ascii_case.hpp"
#include "workbook/cell_ref.hpp"
#include "workbook/part_reader.hpp"
#include "workbook/xml_text.hpp"

namespace workbook {
namespace {

constexpr std::string_view kPart = "xl/workbook.xml";
constexpr std::string_view kHead =
    "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><bookViews><workbookView";

// $A$1:$L$4 from A1:L4.
std::string AbsoluteRange(std::string_view range) {
  std::string out;
  std::size_t start = 0;
  while (start <= range.size()) {
    std::size_t end = range.find(':', start);
    if (end == std::string_view::npos) end = range.size();
    const auto ref = ParseCellRef(range.substr(start, end - start));
    if (!out.empty()) out.push_back(':');
    if (ref) out.append("$").append(ColumnName(ref->column)).append("$").append(std::to_string(ref->row));
    start = end + 1;
  }
  return out;
}

// 'Sheet1'!$A$1:$L$4, with an apostrophe in the name doubled.
std::string FilterFormula(std::string_view sheet, std::string_view range) {
  std::string quoted = "'";
  for (const char c : sheet) {
    quoted.push_back(c);
    if (c == '\'') quoted.push_back('\'');
  }
  return quoted.append("'!").append(AbsoluteRange(range));
}

}  // namespace

std::string WriteWorkbookPart(std::span<const SheetEntry> sheets, int active) {
  std::string out(kXmlDeclaration);
  out.append(kHead);
  if (active != 0) out.append(" activeTab=\"").append(std::to_string(active)).append("\"");
  out.append("/></bookViews><sheets>");
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    out.append("<sheet name=\"");
    AppendAttr(out, sheets[i].name);
    out.append("\" sheetId=\"").append(std::to_string(i + 1));
    out.append("\" r:id=\"rId").append(std::to_string(i + 2)).append("\"/>");
  }
  out.append("</sheets>");
  bool names = false;
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    if (sheets[i].auto_filter.empty()) continue;
    if (!names) out.append("<definedNames>");
    names = true;
    out.append("<definedName name=\"_xlnm._FilterDatabase\" localSheetId=\"").append(std::to_string(i));
    out.append("\" hidden=\"1\">");
    AppendText(out, FilterFormula(sheets[i].name, sheets[i].auto_filter));
    out.append("</definedName>");
  }
  if (names) out.append("</definedNames>");
  out.append("</workbook>");
  return out;
}

Result<WorkbookPartContent> ReadWorkbookPart(std::string_view xml) {
  PartReader in(xml, kPart);
  const auto unexpected = [&] { return std::unexpected(in.Unexpected()); };
  WorkbookPartContent content;
  if (!in.Take(kXmlDeclaration) || !in.Take(kHead)) return unexpected();
  if (in.Take(" activeTab=\"")) {
    std::uint32_t active = 0;
    if (!in.TakeNumber(active) || active == 0 || !in.Take("\"")) return unexpected();
    content.active = static_cast<int>(std::min<std::uint32_t>(active, 1u << 30));
  }
  if (!in.Take("/></bookViews><sheets>")) return unexpected();
  while (in.Take("<sheet name=\"")) {
    std::string_view stored;
    std::string name;
    if (!in.TakeUntil('"', stored) || !UnescapeText(stored, name)) return unexpected();
    const std::string ids = "\" sheetId=\"" + std::to_string(content.names.size() + 1) + "\" r:id=\"rId" +
                            std::to_string(content.names.size() + 2) + "\"/>";
    if (!in.Take(ids)) return unexpected();
    for (const std::string& earlier : content.names) {
      if (text::EqualFold(earlier, name)) return std::unexpected(in.Refuse("sheet name " + name + " repeats"));
    }
    content.names.push_back(std::move(name));
  }
  // The rest (the filters' names) is checked whole against the writer once the sheets are known.
  if (content.names.empty() || !in.Take("</sheets>")) return unexpected();
  if (content.active >= static_cast<int>(content.names.size())) {
    return std::unexpected(in.Refuse("active tab " + std::to_string(content.active) + " past the last sheet"));
  }
  return content;
}

}  // namespace workbook

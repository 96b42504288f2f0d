// A worksheet part (xl/worksheets/sheetN.xml): rows and cells modelled, everything else kept as read.
#include "workbook/worksheet.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "workbook/cell_ref.hpp"
#include "workbook/xml_dom.hpp"
#include "workbook/worksheet_schema.hpp"
#include "workbook/xml_text.hpp"

namespace workbook {
namespace {

constexpr std::string_view kNewWorksheet =
    "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
    "<dimension ref=\"A1\"/><sheetViews><sheetView workbookViewId=\"0\"/></sheetViews>"
    "<sheetFormatPr defaultRowHeight=\"15\"/><sheetData/>"
    "<pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" footer=\"0.3\"/>"
    "</worksheet>";

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

void AppendNumber(std::string& out, std::uint64_t n) {
  char buffer[24];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, n);
  out.append(buffer, end);
}

bool ParseNumber(std::string_view text, std::uint32_t& value) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size() && !text.empty();
}

struct Tag {
  std::string_view name;
  bool self_closing = false;
  std::size_t end = 0;  // just past the closing '>'
};

// Reads the start tag at text[pos] (a '<'), calling on_attribute(name, raw value, quote) for each
// attribute; the value keeps its entity references. False for a malformed tag.
template <class OnAttribute>
bool ReadTag(std::string_view text, std::size_t pos, Tag& tag, OnAttribute&& on_attribute) {
  const std::size_t n = text.size();
  std::size_t i = pos + 1;
  const std::size_t name_start = i;
  while (i < n && !IsSpace(text[i]) && text[i] != '>' && text[i] != '/') ++i;
  tag.name = text.substr(name_start, i - name_start);
  while (true) {
    while (i < n && IsSpace(text[i])) ++i;
    if (i >= n) return false;
    if (text[i] == '>') {
      tag.self_closing = false;
      tag.end = i + 1;
      return true;
    }
    if (text[i] == '/') {
      if (i + 1 >= n || text[i + 1] != '>') return false;
      tag.self_closing = true;
      tag.end = i + 2;
      return true;
    }
    const std::size_t attribute_start = i;
    while (i < n && text[i] != '=' && !IsSpace(text[i]) && text[i] != '>') ++i;
    const std::string_view attribute = text.substr(attribute_start, i - attribute_start);
    while (i < n && IsSpace(text[i])) ++i;
    if (i >= n || text[i] != '=') return false;
    ++i;
    while (i < n && IsSpace(text[i])) ++i;
    if (i >= n || (text[i] != '"' && text[i] != '\'')) return false;
    const char quote = text[i++];
    const void* close = std::memchr(text.data() + i, quote, n - i);
    if (close == nullptr) return false;
    const std::size_t value_end = static_cast<const char*>(close) - text.data();
    on_attribute(attribute, text.substr(i, value_end - i), quote);
    i = value_end + 1;
  }
}

// Appends ` name="value"`, turning a single-quoted value into a double-quoted one.
void AppendRawAttribute(std::string& out, std::string_view name, std::string_view value, char quote) {
  out.push_back(' ');
  out.append(name);
  out.append("=\"");
  if (quote == '"') {
    out.append(value);
  } else {
    for (const char c : value) {
      if (c == '"') out.append("&quot;");
      else out.push_back(c);
    }
  }
  out.push_back('"');
}

// Skips a comment or processing instruction at text[pos]; npos when unterminated.
std::size_t SkipMarkup(std::string_view text, std::size_t pos) {
  if (text.substr(pos).starts_with("<!--")) {
    const std::size_t end = text.find("-->", pos + 4);
    return end == std::string_view::npos ? end : end + 3;
  }
  const std::size_t end = text.find("?>", pos + 2);
  return end == std::string_view::npos ? end : end + 2;
}

// The closing tag "</NAME>" of the element whose content starts at `pos`; npos when missing.
std::size_t FindClose(std::string_view text, std::size_t pos, std::string_view name) {
  while (true) {
    pos = text.find("</", pos);
    if (pos == std::string_view::npos) return pos;
    std::size_t i = pos + 2;
    if (text.substr(i, name.size()) == name) {
      i += name.size();
      while (i < text.size() && IsSpace(text[i])) ++i;
      if (i < text.size() && text[i] == '>') return pos;
    }
    pos += 2;
  }
}

// Just past the closing tag "</NAME>" of the element whose content starts at `pos`; npos when missing.
std::size_t FindEnd(std::string_view text, std::size_t pos, std::string_view name) {
  const std::size_t close = FindClose(text, pos, name);
  return close == std::string_view::npos ? close : text.find('>', close) + 1;
}

}  // namespace

Worksheet Worksheet::New() {
  Worksheet sheet;
  (void)ParseXml(sheet.dom_, kNewWorksheet, "worksheet");
  return sheet;
}

Result<Worksheet> Worksheet::Read(std::string_view xml, std::string_view part) {
  Worksheet sheet;
  const auto fail = [&](std::string_view what) { return Fail(std::string(part) + ": " + std::string(what)); };

  // The rows are read here directly (they are most of the part, and a DOM of them would cost many
  // times their size); the rest of the part goes through pugixml with <sheetData> left empty.
  std::size_t data_start = std::string_view::npos;
  for (std::size_t pos = xml.find("sheetData"); pos != std::string_view::npos; pos = xml.find("sheetData", pos + 1)) {
    const char next = pos + 9 < xml.size() ? xml[pos + 9] : '\0';
    if (pos == 0 || !(IsSpace(next) || next == '>' || next == '/')) continue;
    std::size_t start = pos - 1;
    if (xml[start] == ':') {  // a prefixed element, <x:sheetData>
      while (start > 0 && xml[start] != '<' && !IsSpace(xml[start]) && xml[start] != '>') --start;
    }
    if (xml[start] == '<') {
      data_start = start;
      break;
    }
  }
  std::string_view rows;
  std::string outside;
  if (data_start != std::string_view::npos) {
    Tag tag;
    if (!ReadTag(xml, data_start, tag, [](auto, auto, auto) {})) return fail("malformed <sheetData> tag");
    std::size_t data_end = tag.end;
    if (!tag.self_closing) {
      const std::size_t close = FindClose(xml, tag.end, tag.name);
      if (close == std::string_view::npos) return fail("unterminated <sheetData> element");
      rows = xml.substr(tag.end, close - tag.end);
      data_end = xml.find('>', close) + 1;
    }
    outside.reserve(data_start + (xml.size() - data_end) + 12);
    outside.append(xml.substr(0, data_start)).append("<").append(tag.name).append("/>").append(xml.substr(data_end));
  } else {
    outside = xml;
  }
  if (auto parsed = ParseXml(sheet.dom_, outside, part); !parsed) return std::unexpected(parsed.error());
  pugi::xml_node root = sheet.dom_.document_element();
  ChildInOrder(root, "dimension", kWorksheetOrder);
  ChildInOrder(root, "sheetData", kWorksheetOrder);

  std::uint32_t previous_row = 0;
  std::size_t pos = 0;
  while (true) {
    pos = rows.find('<', pos);
    if (pos == std::string_view::npos) break;
    if (rows[pos + 1] == '!' || rows[pos + 1] == '?') {
      pos = SkipMarkup(rows, pos);
      if (pos == std::string_view::npos) return fail("unterminated comment in <sheetData>");
      continue;
    }
    Row row;
    bool has_number = false;
    Tag tag;
    const bool ok = ReadTag(rows, pos, tag, [&](std::string_view name, std::string_view value, char quote) {
      if (name == "r") {
        has_number = ParseNumber(value, row.number);
      } else if (name == "s") {
        ParseNumber(value, row.style);
      } else if (name == "customFormat") {
        row.custom_format = value == "1" || value == "true";
      } else if (name != "spans") {  // spans is only a hint, and stale once cells are added
        AppendRawAttribute(row.attributes, name, value, quote);
      }
    });
    if (!ok || (tag.name != "row" && !tag.name.ends_with(":row"))) return fail("unexpected markup in <sheetData>");
    if (!has_number) row.number = previous_row + 1;
    if (row.number == 0 || row.number > kMaxRows) return fail("row number out of range");
    pos = tag.end;

    std::uint32_t previous_column = 0;
    while (!tag.self_closing) {
      pos = rows.find('<', pos);
      if (pos == std::string_view::npos) return fail("unterminated <row> element");
      if (rows[pos + 1] == '/') {
        pos = rows.find('>', pos);
        if (pos == std::string_view::npos) return fail("unterminated <row> element");
        ++pos;
        break;
      }
      if (rows[pos + 1] == '!' || rows[pos + 1] == '?') {
        pos = SkipMarkup(rows, pos);
        if (pos == std::string_view::npos) return fail("unterminated comment in <sheetData>");
        continue;
      }
      Cell cell;
      std::string_view ref;
      std::string_view type;
      bool other_attributes = false;
      Tag cell_tag;
      const bool cell_ok = ReadTag(rows, pos, cell_tag, [&](std::string_view name, std::string_view value, char) {
        if (name == "r") ref = value;
        else if (name == "t") type = value;
        else if (name == "s") ParseNumber(value, cell.style);
        else other_attributes = true;
      });
      if (!cell_ok) return fail("malformed cell");
      if (cell_tag.name != "c" && !cell_tag.name.ends_with(":c")) {
        // Row extensions (extLst) are the only other child the schema allows; they are dropped.
        if (cell_tag.self_closing) {
          pos = cell_tag.end;
        } else {
          pos = FindEnd(rows, cell_tag.end, cell_tag.name);
          if (pos == std::string_view::npos) return fail("unterminated element in <row>");
        }
        continue;
      }
      std::uint32_t column = previous_column + 1;
      if (!ref.empty()) {
        auto parsed = ParseCellRef(ref);
        if (!parsed || parsed->row != row.number) return fail("cell reference " + std::string(ref) + " out of place");
        column = parsed->column;
      }
      if (column > kMaxColumns) return fail("too many cells in a row");
      if (column <= previous_column) return fail("cells out of order in row " + std::to_string(row.number));
      previous_column = column;
      cell.column = static_cast<std::uint16_t>(column);

      const std::size_t start = pos;
      std::size_t end = cell_tag.end;
      if (!cell_tag.self_closing) {
        end = FindEnd(rows, cell_tag.end, cell_tag.name);
        if (end == std::string_view::npos) return fail("unterminated cell");
      }
      pos = end;
      bool shared = false;
      if (type == "s" && !other_attributes && !cell_tag.self_closing) {
        const std::string_view content = rows.substr(cell_tag.end, end - cell_tag.end);
        if (content.starts_with("<v>")) {
          const std::size_t close = content.find("</v>", 3);
          shared = close != std::string_view::npos && rows.substr(cell_tag.end + close + 4, 2) == "</" &&
                   ParseNumber(content.substr(3, close - 3), cell.value);
        }
      }
      if (shared) {
        cell.kind = CellKind::kShared;
      } else {
        cell.kind = CellKind::kRaw;
        cell.value = static_cast<std::uint32_t>(sheet.raw_cells_.size());
        std::string raw(rows.substr(start, end - start));
        if (ref.empty()) {  // a cell placed by its neighbours gets its reference, so inserts cannot move it
          std::string with_ref = " r=\"" + FormatCellRef({row.number, column}) + "\"";
          raw.insert(1 + cell_tag.name.size(), with_ref);
        }
        sheet.raw_cells_.push_back(std::move(raw));
      }
      row.cells.push_back(cell);
    }
    if (tag.self_closing) pos = tag.end;
    previous_row = row.number;

    if (sheet.rows_.empty() || sheet.rows_.back().number < row.number) {
      sheet.rows_.push_back(std::move(row));
    } else {
      return fail("rows out of order at row " + std::to_string(row.number));
    }
  }
  return sheet;
}

Row& Worksheet::RowAt(std::uint32_t number) {
  if (rows_.empty() || rows_.back().number < number) {
    rows_.emplace_back().number = number;
    return rows_.back();
  }
  if (rows_.back().number == number) return rows_.back();
  auto it = std::lower_bound(rows_.begin(), rows_.end(), number,
                             [](const Row& row, std::uint32_t n) { return row.number < n; });
  if (it != rows_.end() && it->number == number) return *it;
  it = rows_.insert(it, Row{});
  it->number = number;
  return *it;
}

Cell& Worksheet::CellAt(std::uint32_t row_number, std::uint32_t column) {
  Row& row = RowAt(row_number);
  std::vector<Cell>& cells = row.cells;
  const auto col = static_cast<std::uint16_t>(column);
  if (cells.empty() || cells.back().column < col) {
    Cell& cell = cells.emplace_back();
    cell.column = col;
    cell.style = row.custom_format ? row.style : 0;
    return cell;
  }
  auto it = std::lower_bound(cells.begin(), cells.end(), col,
                             [](const Cell& cell, std::uint16_t c) { return cell.column < c; });
  if (it != cells.end() && it->column == col) return *it;
  it = cells.insert(it, Cell{});
  it->column = col;
  it->style = row.custom_format ? row.style : 0;
  return *it;
}

const Cell* Worksheet::FindCell(std::uint32_t row_number, std::uint32_t column) const {
  auto row = std::lower_bound(rows_.begin(), rows_.end(), row_number,
                              [](const Row& r, std::uint32_t n) { return r.number < n; });
  if (row == rows_.end() || row->number != row_number) return nullptr;
  auto cell = std::lower_bound(row->cells.begin(), row->cells.end(), column,
                               [](const Cell& c, std::uint32_t n) { return c.column < n; });
  if (cell == row->cells.end() || cell->column != column) return nullptr;
  return &*cell;
}

bool Worksheet::ReleaseRaw(const Cell& cell) {
  if (cell.kind != CellKind::kRaw) return false;
  std::string& raw = raw_cells_[cell.value];
  const bool formula = raw.find("<f") != std::string::npos || raw.find(":f") != std::string::npos;
  std::string().swap(raw);
  return formula;
}

std::uint32_t Worksheet::LastRow() const {
  for (auto it = rows_.rbegin(); it != rows_.rend(); ++it) {
    if (!it->cells.empty()) return it->number;
  }
  return 0;
}

std::uint64_t Worksheet::SharedReferences() const {
  std::uint64_t n = 0;
  for (const Row& row : rows_) {
    for (const Cell& cell : row.cells) n += cell.kind == CellKind::kShared ? 1 : 0;
  }
  return n;
}

void Worksheet::SetTabSelected(bool selected) {
  pugi::xml_node root = dom_.document_element();
  pugi::xml_node views = Child(root, "sheetViews");
  if (!views && !selected) return;
  if (!views) views = ChildInOrder(root, "sheetViews", kWorksheetOrder);
  pugi::xml_node view = Child(views, "sheetView");
  if (!view && !selected) return;
  if (!view) {
    view = ChildInOrder(views, "sheetView", kSheetViewsOrder);
    view.append_attribute("workbookViewId") = "0";
  }
  if (selected) {
    SetAttribute(view, "tabSelected", "1");
  } else {
    view.remove_attribute("tabSelected");
  }
}

void Worksheet::Write(std::string& out) const {
  std::size_t cells = 0;
  std::uint32_t min_column = kMaxColumns + 1;
  std::uint32_t max_column = 0;
  std::uint32_t min_row = 0;
  std::uint32_t max_row = 0;
  for (const Row& row : rows_) {
    if (row.cells.empty()) continue;
    cells += row.cells.size();
    min_column = std::min<std::uint32_t>(min_column, row.cells.front().column);
    max_column = std::max<std::uint32_t>(max_column, row.cells.back().column);
    if (min_row == 0) min_row = row.number;
    max_row = row.number;
  }
  out.reserve(out.size() + 4096 + rows_.size() * 24 + cells * 36);

  const pugi::xml_node root = dom_.document_element();
  out.append(kXmlDeclaration);
  out.push_back('<');
  out.append(root.name());
  for (pugi::xml_attribute attribute : root.attributes()) {
    out.push_back(' ');
    out.append(attribute.name());
    out.append("=\"");
    AppendAttr(out, attribute.value());
    out.push_back('"');
  }
  out.push_back('>');
  for (pugi::xml_node child : root.children()) {
    const bool element = child.type() == pugi::node_element;
    if (element && LocalName(child) == "dimension") {
      out.push_back('<');
      out.append(child.name());
      out.append(" ref=\"");
      if (max_row == 0) {
        out.append("A1");
      } else {
        AppendColumnName(out, min_column);
        AppendNumber(out, min_row);
        if (min_row != max_row || min_column != max_column) {
          out.push_back(':');
          AppendColumnName(out, max_column);
          AppendNumber(out, max_row);
        }
      }
      out.append("\"/>");
    } else if (element && LocalName(child) == "sheetData") {
      const std::string_view name = child.name();
      const std::string_view prefix = name.substr(0, name.size() - 9);
      if (rows_.empty()) {
        out.push_back('<');
        out.append(name);
        out.append("/>");
        continue;
      }
      out.push_back('<');
      out.append(name);
      out.push_back('>');
      for (const Row& row : rows_) {
        char number[16];
        const auto [number_end, ec] = std::to_chars(number, number + sizeof number, row.number);
        const std::size_t number_size = static_cast<std::size_t>(number_end - number);
        out.push_back('<');
        out.append(prefix);
        out.append("row r=\"");
        out.append(number, number_size);
        out.push_back('"');
        if (row.custom_format) {
          out.append(" s=\"");
          AppendNumber(out, row.style);
          out.append("\" customFormat=\"1\"");
        }
        out.append(row.attributes);
        if (row.cells.empty()) {
          out.append("/>");
          continue;
        }
        out.push_back('>');
        for (const Cell& cell : row.cells) {
          if (cell.kind == CellKind::kRaw) {
            out.append(raw_cells_[cell.value]);
            continue;
          }
          out.push_back('<');
          out.append(prefix);
          out.append("c r=\"");
          AppendColumnName(out, cell.column);
          out.append(number, number_size);
          if (cell.style != 0) {
            out.append("\" s=\"");
            AppendNumber(out, cell.style);
          }
          out.append("\" t=\"s\"><");
          out.append(prefix);
          out.append("v>");
          AppendNumber(out, cell.value);
          out.append("</");
          out.append(prefix);
          out.append("v></");
          out.append(prefix);
          out.append("c>");
        }
        out.append("</");
        out.append(prefix);
        out.append("row>");
      }
      out.append("</");
      out.append(name);
      out.push_back('>');
    } else {
      AppendNode(out, child);
    }
  }
  out.append("</");
  out.append(root.name());
  out.push_back('>');
}

}  // namespace workbook

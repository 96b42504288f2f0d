// A worksheet's layout: frozen rows, the auto-filter, column widths and bold rows.
#include <charconv>
#include <string>

#include "workbook/cell_ref.hpp"
#include "workbook/worksheet.hpp"
#include "workbook/worksheet_schema.hpp"
#include "workbook/xml_dom.hpp"

namespace workbook {

// Checks a layout, then edits it into the sheet's existing XML tree and row list. CheckLayout has
// to come first, because ApplyLayout converts row numbers to unsigned without testing them.
// ApplyLayout finds or creates the top-level elements through Child and ChildInOrder, so that new
// ones land in schema order. It hands each positive width to SetColumnWidth and each raw cell of a
// bold row to SetRawStyle.
Result<void> Worksheet::CheckLayout(const SheetLayout& layout) {
  if (layout.frozen_rows < 0 || layout.frozen_rows >= static_cast<int>(kMaxRows)) {
    return Fail("frozen rows " + std::to_string(layout.frozen_rows) + " out of range");
  }
  if (!layout.auto_filter.empty()) {
    const std::string_view range = layout.auto_filter;
    // Without a colon, substr(0, npos) takes the whole text, so "A1" passes as a single reference;
    // "A1:D10" is tested as "A1" and "D10".
    const std::size_t colon = range.find(':');
    const bool ok = ParseCellRef(range.substr(0, colon)).has_value() &&
                    (colon == std::string_view::npos || ParseCellRef(range.substr(colon + 1)).has_value());
    if (!ok) return Fail("invalid auto filter range \"" + layout.auto_filter + "\"");
  }
  if (layout.column_widths.size() > kMaxColumns) return Fail("too many column widths");
  for (const double width : layout.column_widths) {
    // The negated range test refuses NaN too, since comparisons with NaN are false.
    if (!(width >= 0 && width <= 255)) return Fail("column width out of range");
  }
  for (const int row : layout.bold_rows) {
    if (row < 1 || row > static_cast<int>(kMaxRows)) return Fail("bold row " + std::to_string(row) + " out of range");
  }
  return {};
}

void Worksheet::ApplyLayout(const SheetLayout& layout, std::uint32_t bold_style) {
  pugi::xml_node root = dom_.document_element();

  pugi::xml_node views = Child(root, "sheetViews");
  if (layout.frozen_rows > 0 && !views) views = ChildInOrder(root, "sheetViews", kWorksheetOrder);
  pugi::xml_node view = views ? Child(views, "sheetView") : pugi::xml_node();
  if (layout.frozen_rows > 0 && !view) {
    view = ChildInOrder(views, "sheetView", kSheetViewsOrder);
    view.append_attribute("workbookViewId") = "0";
  }
  if (view) {
    const pugi::xml_node old_pane = Child(view, "pane");
    // The prefix test also matches the state "frozenSplit". A pane that is merely split survives
    // when no rows are to be frozen.
    const bool was_frozen = old_pane && std::string_view(old_pane.attribute("state").value()).starts_with("frozen");
    if (layout.frozen_rows > 0 || was_frozen) {
      for (pugi::xml_node child = view.first_child(); child;) {
        // Taken before the removal, which destroys the child and its sibling link.
        const pugi::xml_node next = child.next_sibling();
        if (LocalName(child) == "pane" || LocalName(child) == "selection") view.remove_child(child);
        child = next;
      }
    }
    if (layout.frozen_rows > 0) {
      const std::string top_left = "A" + std::to_string(layout.frozen_rows + 1);
      // The schema wants pane ahead of selection, hence the insertion at the front.
      pugi::xml_node pane = view.prepend_child("pane");
      SetAttribute(pane, "ySplit", std::to_string(layout.frozen_rows));
      SetAttribute(pane, "topLeftCell", top_left);
      SetAttribute(pane, "activePane", "bottomLeft");
      SetAttribute(pane, "state", "frozen");
      pugi::xml_node selection = view.insert_child_after("selection", pane);
      SetAttribute(selection, "pane", "bottomLeft");
      SetAttribute(selection, "activeCell", top_left);
      SetAttribute(selection, "sqref", top_left);
    }
  }

  if (layout.auto_filter.empty()) {
    if (pugi::xml_node filter = Child(root, "autoFilter")) root.remove_child(filter);
  } else {
    std::string range = layout.auto_filter;
    for (char& c : range) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    pugi::xml_node filter = Child(root, "autoFilter");
    // An unchanged range keeps its element, and with it any filter criteria inside; a different
    // range starts with a fresh one.
    if (!filter || std::string_view(filter.attribute("ref").value()) != range) {
      if (filter) root.remove_child(filter);
      filter = ChildInOrder(root, "autoFilter", kWorksheetOrder);
      SetAttribute(filter, "ref", range);
    }
  }

  for (std::size_t i = 0; i < layout.column_widths.size(); ++i) {
    // A width of 0 leaves the column as it is: {12, 0, 8} sets columns 1 and 3 only.
    if (layout.column_widths[i] > 0) SetColumnWidth(static_cast<std::uint32_t>(i + 1), layout.column_widths[i]);
  }

  for (const int number : layout.bold_rows) {
    Row& row = RowAt(static_cast<std::uint32_t>(number));
    row.style = bold_style;
    row.custom_format = true;
    for (Cell& cell : row.cells) {
      // A raw cell is kept as XML text, so the format has to go into that text as well.
      if (cell.kind == CellKind::kRaw) SetRawStyle(cell, bold_style);
      cell.style = bold_style;
    }
  }
}

void Worksheet::SetColumnWidth(std::uint32_t column, double width) {
  pugi::xml_node root = dom_.document_element();
  pugi::xml_node cols = ChildInOrder(root, "cols", kWorksheetOrder);
  char buffer[32];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, width);
  const std::string value(buffer, end);
  // Dropping the 4 letters of "cols" leaves the prefix, if any: "x:cols" gives "x:col".
  const std::string name = std::string(cols.name()).substr(0, std::string_view(cols.name()).size() - 4) + "col";

  pugi::xml_node target;
  // Relies on the col elements ascending without overlap. For column 3 and a range 1 to 5, copies
  // take 1 to 2 and 4 to 5, and the original becomes 3 alone, keeping its other attributes. A
  // column in a gap gets a new element before the next range.
  for (pugi::xml_node col = Child(cols, "col"); col; col = col.next_sibling()) {
    const std::uint32_t min = col.attribute("min").as_uint();
    const std::uint32_t max = col.attribute("max").as_uint();
    if (column < min) {
      target = cols.insert_child_before(name.c_str(), col);
      break;
    }
    if (column > max) continue;
    // A range that covers more than this column is split around it.
    if (min < column) {
      pugi::xml_node before = cols.insert_copy_before(col, col);
      SetAttribute(before, "max", std::to_string(column - 1));
    }
    if (max > column) {
      pugi::xml_node after = cols.insert_copy_after(col, col);
      SetAttribute(after, "min", std::to_string(column + 1));
    }
    target = col;
    break;
  }
  if (!target) target = cols.append_child(name.c_str());
  SetAttribute(target, "min", std::to_string(column));
  SetAttribute(target, "max", std::to_string(column));
  SetAttribute(target, "width", value);
  SetAttribute(target, "customWidth", "1");
}

void Worksheet::SetRawStyle(Cell& cell, std::uint32_t style) {
  std::string& raw = raw_cells_[cell.value];
  pugi::xml_document doc;
  if (!ParseXml(doc, raw, "cell")) return;
  pugi::xml_node node = doc.document_element();
  if (style == 0) {
    // A cell without s has format 0.
    node.remove_attribute("s");
  } else {
    SetAttribute(node, "s", std::to_string(style));
  }
  // The tree holds its own copy of the text, so the string can be emptied and refilled. Text that
  // did not parse has already been left untouched.
  raw.clear();
  AppendNode(raw, node);
}

}  // namespace workbook

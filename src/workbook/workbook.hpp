// An .xlsx workbook of one sheet, "Sheet1", held in memory: created new, changed, saved to a path.
// Nothing here reads a file back.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "error.hpp"
#include "workbook/content_types.hpp"
#include "workbook/doc_props.hpp"
#include "workbook/shared_strings.hpp"
#include "workbook/sheet_layout.hpp"
#include "workbook/worksheet.hpp"

namespace workbook {

class Workbook {
 public:
  // A new workbook whose one sheet has no cells. Touches no disk.
  static Workbook Create();

  // Makes the cell at `row`, `column` (1-based; A is column 1) a shared-string text cell holding
  // `text`, replacing what it held; rows and cells are created as needed. Bytes that are not
  // UTF-8 become U+FFFD, and the text is cut to kMaxCellTextBytes at a character boundary.
  // Fails, changing nothing: "row N out of range" past kMaxRows, "column N out of range" past
  // kMaxColumns (and for 0).
  Result<void> SetCell(std::uint32_t row, std::uint32_t column, std::string_view text);

  // Sets the sheet's layout as a whole. Errors name what is out of range ("frozen rows -1 out of
  // range", "invalid auto filter range: ...", "column width out of range", "bold row 0 out of
  // range"), changing nothing.
  Result<void> SetLayout(const SheetLayout& layout);

  // Writes the whole package, its workbook part declared as `kind`, to a temporary file in the
  // path's folder and renames it over `path`: a failed save leaves the previous file whole.
  // Errors: "open PATH: <system message>" and the like from the file system, "zip: ..." from the
  // archive.
  Result<void> Save(const std::string& path, WorkbookKind kind = WorkbookKind::kWorkbook) const;

 private:
  Workbook() = default;

  Worksheet sheet_;
  SharedStrings strings_;
  bool bold_style_ = false;  // the style sheet holds the bold format; never dropped once there
  DocTimes times_;
};

}  // namespace workbook

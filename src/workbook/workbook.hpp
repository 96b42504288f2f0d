// An .xlsx workbook of one sheet, "Sheet1", held in memory: created new, changed, saved to a path
// as often as wanted. The caller keeps it for as long as it may change and save it again; nothing
// here reads a file back.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "error.hpp"
#include "workbook/sheet_layout.hpp"

namespace workbook {

// Save failures found before the disk is touched.
inline constexpr std::string_view kErrFileNameTooLong = "file name length exceeds maximum limit";
inline constexpr std::string_view kErrUnsupportedExtension = "unsupported workbook extension";

struct WorkbookModel;  // the sheet, shared strings and document times; defined by the workbook layer

class Workbook {
 public:
  // A new workbook whose one sheet has no cells. Touches no disk.
  static Workbook Create();

  Workbook(Workbook&& other) noexcept;
  Workbook& operator=(Workbook&& other) noexcept;
  Workbook(const Workbook&) = delete;
  Workbook& operator=(const Workbook&) = delete;
  ~Workbook();

  // Makes the cell at `row`, `column` (1-based; A is column 1) a shared-string text cell holding
  // `text`, replacing what it held; rows and cells are created as needed. Bytes that are not
  // UTF-8 become U+FFFD, and the text is cut to kMaxCellTextBytes at a character boundary.
  // Fails, changing nothing: "row N out of range" past kMaxRows, "column N out of range" past
  // kMaxColumns (and for 0), "workbook is closed" for one whose contents were moved away.
  Result<void> SetCell(std::uint32_t row, std::uint32_t column, std::string_view text);

  // Sets the sheet's layout as a whole. Errors name what is out of range ("frozen rows -1 out of
  // range", "invalid auto filter range: ...", "column width out of range", "bold row 0 out of
  // range"), changing nothing.
  Result<void> SetLayout(const SheetLayout& layout);

  // Writes the whole package to a temporary file in the path's folder and renames it over `path`:
  // a failed save leaves the previous file whole. Errors: "file name length exceeds maximum limit"
  // (more than 207 bytes), "unsupported workbook extension" (neither checked against the disk), or
  // "open PATH: <system message>" and the like from the file system.
  Result<void> Save(const std::string& path) const;

  // The text of a text cell, as stored (repaired and cut as SetCell stores it); nullopt for an
  // empty cell, one out of range or a workbook whose contents were moved away.
  std::optional<std::string> CellText(std::uint32_t row, std::uint32_t column) const;
  // The highest row number that holds a cell; 0 for a sheet without cells.
  std::uint32_t LastRow() const;

 private:
  explicit Workbook(std::unique_ptr<WorkbookModel> model);
  std::unique_ptr<WorkbookModel> model_;
};

}  // namespace workbook

// An .xlsx workbook of one sheet, "Sheet1", held in memory: created new or opened from a file
// that Save wrote, changed, saved to a path.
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

// A workbook as a save wrote it: the path and the package's bytes exactly as they went to disk.
// Reopening works from these bytes, never from the file: anyone who may write the file (a sync
// job, another run, anyone at all when its mode allows) can rewrite it in place after the rename.
struct SavedFile {
  std::string path;   // as given to Save, for messages
  std::string bytes;  // the whole package
};

class Workbook {
 public:
  // A new workbook whose one sheet has no cells. Touches no disk.
  static Workbook Create();
  // Reads and takes apart the whole package at `path`, a workbook that Save wrote; the file is
  // released before this returns. Only a regular file is read: a FIFO or a device at the path is
  // never waited on. Errors: "open PATH: <system message>" for a file that cannot be opened (or
  // "open PATH: Is a named pipe" and the like), "zip: not a valid zip file" for one that is not a
  // zip archive, and "PART: ..." or "workbook package: ..." for any package that Save would not
  // have written (a second sheet's part: "workbook package: unexpected part
  // xl/worksheets/sheet2.xml").
  static Result<Workbook> Open(const std::string& path);
  // The workbook a save wrote, taken apart from the bytes it wrote (released here).
  static Result<Workbook> Open(SavedFile saved);

  Workbook(Workbook&& other) noexcept;
  Workbook& operator=(Workbook&& other) noexcept;
  Workbook(const Workbook&) = delete;
  Workbook& operator=(const Workbook&) = delete;
  ~Workbook();

  // Makes the cell at `row`, `column` (1-based; A is column 1) a shared-string text cell holding
  // `text`, replacing what it held; rows and cells are created as needed. Bytes that are not
  // UTF-8 become U+FFFD, and the text is cut to kMaxCellTextBytes at a character boundary.
  // Fails, changing nothing: "row N out of range" past kMaxRows, "column N out of range" past
  // kMaxColumns (and for 0), "workbook is closed".
  Result<void> SetCell(std::uint32_t row, std::uint32_t column, std::string_view text);

  // Sets the sheet's layout as a whole. Errors name what is out of range ("frozen rows -1 out of
  // range", "invalid auto filter range: ...", "column width out of range", "bold row 0 out of
  // range"), changing nothing.
  Result<void> SetLayout(const SheetLayout& layout);

  // Writes the whole package to a temporary file in the path's folder and renames it over `path`:
  // a failed save leaves the previous file whole. Errors: "file name length exceeds maximum limit"
  // (more than 207 bytes), "unsupported workbook extension" (neither checked against the disk), or
  // "open PATH: <system message>" and the like from the file system. Gives what was saved.
  Result<SavedFile> Save(const std::string& path) const;
  // Releases the workbook; writes nothing.
  Result<void> Close();

  // The text of a text cell, as stored; nullopt for an empty cell, one out of range or a closed
  // workbook.
  std::optional<std::string> CellText(std::uint32_t row, std::uint32_t column) const;
  // The highest row number that holds a cell; 0 for a sheet without cells.
  std::uint32_t LastRow() const;

 private:
  explicit Workbook(std::unique_ptr<WorkbookModel> model);
  static Result<Workbook> FromBytes(std::string bytes);
  std::unique_ptr<WorkbookModel> model_;
};

}  // namespace workbook

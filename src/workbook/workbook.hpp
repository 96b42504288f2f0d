// An .xlsx workbook held in memory: created new or opened from a file, changed, saved to a path.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error.hpp"
#include "workbook/unique_fd.hpp"

namespace workbook {

// Save failures found before the disk is touched.
inline constexpr std::string_view kErrFileNameTooLong = "file name length exceeds maximum limit";
inline constexpr std::string_view kErrUnsupportedExtension = "unsupported workbook extension";

struct WorkbookModel;  // the sheets, shared strings and document times; defined by the workbook layer

// How a sheet shows itself when opened; changes no cell's value or type.
struct SheetLayout {
  int frozen_rows = 0;                 // rows kept in view at the top (1: the header row)
  std::string auto_filter;             // a range such as "A1:L4"; empty for none
  std::vector<double> column_widths;   // widths of A, B, ... in characters; 0 leaves a column as it is
  std::vector<int> bold_rows;          // 1-based rows whose cells are shown bold
};

// A workbook file as a save left it: renamed into place and still held open, so that it can be
// read back as saved whatever takes its name afterwards.
struct SavedFile {
  UniqueFd descriptor;  // open for reading
  std::string path;     // as given to Save, for messages
};

class Workbook {
 public:
  // A new workbook with exactly one sheet, "Sheet1", active and without cells. Touches no disk.
  static Workbook Create();
  // Reads and takes apart the whole package at `path`, a workbook that Save wrote; the file is
  // released before this returns. Only a regular file is read: a FIFO or a device at the path is
  // never waited on. Errors: "open PATH: <system message>" for a file that cannot be opened (or
  // "open PATH: Is a named pipe" and the like), "zip: not a valid zip file" for one that is not a
  // zip archive, and "PART: ..." or "workbook package: ..." for any package that Save would not
  // have written.
  static Result<Workbook> Open(const std::string& path);
  // The same for the file a save left in place, read through its descriptor from the start.
  static Result<Workbook> Open(const SavedFile& saved);

  Workbook(Workbook&&) noexcept;
  Workbook& operator=(Workbook&&) noexcept;
  Workbook(const Workbook&) = delete;
  Workbook& operator=(const Workbook&) = delete;
  ~Workbook();

  // The position, from 0, of the sheet named `name` without regard to letter case; a new empty
  // sheet of that name is added after the others when there is none.
  int AddSheet(std::string_view name);
  // The sheet at `position` becomes the active tab and the only selected sheet; negative counts as 0.
  void SetActiveSheet(int position);

  // Makes the cell a shared-string text cell holding `text` (cut to 32767 bytes at a UTF-8 character
  // boundary), replacing what it held; rows and cells are created as needed. Fails, changing
  // nothing, for a sheet that does not exist, a malformed reference or a row past 1048576.
  Result<void> SetCellText(std::string_view sheet, std::string_view ref, std::string_view text);

  Result<void> SetSheetLayout(std::string_view sheet, const SheetLayout& layout);

  // Writes the whole package to a temporary file in the path's folder and renames it over `path`:
  // a failed save leaves the previous file whole. Errors: "file name length exceeds maximum limit"
  // (more than 207 bytes), "unsupported workbook extension" (neither checked against the disk), or
  // "open PATH: <system message>" and the like from the file system. Gives the saved file, held open.
  Result<SavedFile> Save(const std::string& path) const;
  // Releases the workbook; writes nothing.
  Result<void> Close();

  // Reading back.
  std::vector<std::string> SheetNames() const;
  int ActiveSheet() const;
  // The text of a text cell, as stored; nullopt for an empty cell, a missing sheet or reference.
  std::optional<std::string> CellText(std::string_view sheet, std::string_view ref) const;
  // The highest row number that holds a cell; 0 for a sheet without cells or a missing sheet.
  int LastRow(std::string_view sheet) const;

 private:
  explicit Workbook(std::unique_ptr<WorkbookModel> model);
  static Result<Workbook> FromBytes(std::string bytes);
  std::unique_ptr<WorkbookModel> model_;
};

}  // namespace workbook

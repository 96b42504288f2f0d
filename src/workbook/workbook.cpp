// The workbook held in memory: its one sheet and shared strings, and the way to a package file.
#include "workbook/workbook.hpp"

#include <ctime>
#include <vector>

#include "save/safe_file.hpp"
#include "text/utf8.hpp"
#include "workbook/part_names.hpp"
#include "workbook/relationships.hpp"
#include "workbook/styles.hpp"
#include "workbook/workbook_part.hpp"
#include "workbook/zip_package.hpp"

namespace workbook {
namespace {

// Measured on 100,000 inventory rows: level 3 deflates about twice as fast as the default level 6
// for a file some 13% larger; levels 1 and 2 gain little more time and grow the file past 20%.
constexpr int kDeflateLevel = 3;

}  // namespace

Workbook Workbook::Create() {
  Workbook book;
  book.times_ = DocTimesAt(std::time(nullptr));
  return book;
}

Result<void> Workbook::SetCell(std::uint32_t row, std::uint32_t column, std::string_view text) {
  if (row < 1 || row > kMaxRows) return Fail("row " + std::to_string(row) + " out of range");
  if (column < 1 || column > kMaxColumns) return Fail("column " + std::to_string(column) + " out of range");
  // Excel drops the whole shared-strings part when one string is not valid UTF-8.
  std::string repaired;
  if (!text::IsValidUtf8(text)) {
    repaired = text::RepairUtf8(text);
    text = repaired;
  }
  sheet_.SetCell(row, column, strings_.Intern(text::CutUtf8(text, kMaxCellTextBytes)));
  return {};
}

Result<void> Workbook::SetLayout(const SheetLayout& layout) {
  if (auto checked = Worksheet::CheckLayout(layout); !checked) return checked;
  sheet_.ApplyLayout(layout);
  if (!layout.bold_rows.empty()) bold_style_ = true;
  return {};
}

Result<void> Workbook::Save(const std::string& path, WorkbookKind kind) const {
  const bool has_strings = strings_.size() > 0;
  std::vector<PackagePart> parts;
  parts.push_back({kContentTypesPart, WriteContentTypes(kind, has_strings)});
  parts.push_back({kRootRelationshipsPart, WriteRootRelationships()});
  parts.push_back({kAppPropertiesPart, WriteAppProperties()});
  parts.push_back({kCorePropertiesPart, WriteCoreProperties(times_)});
  parts.push_back({kWorkbookPart, WriteWorkbookPart(sheet_.auto_filter())});
  parts.push_back({kWorkbookRelationshipsPart, WriteWorkbookRelationships(has_strings)});
  parts.push_back({kStylesPart, WriteStyles(bold_style_)});
  if (has_strings) {
    parts.push_back({kSharedStringsPart, {}});
    strings_.Write(parts.back().data, sheet_.CellCount());
  }
  parts.push_back({kWorksheetPart, {}});
  sheet_.Write(parts.back().data);

  auto archive = WritePackage(parts, kDeflateLevel);
  if (!archive) return std::unexpected(archive.error());
  parts.clear();
  auto file = save::SafeFile::Create(path);
  if (!file) return std::unexpected(file.error());
  if (auto written = file->Write(*archive); !written) return std::unexpected(written.error());
  return file->Commit();
}

}  // namespace workbook

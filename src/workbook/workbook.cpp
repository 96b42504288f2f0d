// The workbook held in memory: its one sheet and shared strings, and the way to a package file.
#include "workbook/workbook.hpp"

#include <ctime>
#include <utility>

#include "save/safe_file.hpp"
#include "text/utf8.hpp"
#include "workbook/content_types.hpp"
#include "workbook/doc_props.hpp"
#include "workbook/relationships.hpp"
#include "workbook/shared_strings.hpp"
#include "workbook/styles.hpp"
#include "workbook/workbook_part.hpp"
#include "workbook/worksheet.hpp"
#include "workbook/zip_package.hpp"

namespace workbook {
namespace {

// Measured on 100,000 inventory rows: level 3 deflates about twice as fast as the default level 6
// for a file some 13% larger; levels 1 and 2 gain little more time and grow the file past 20%.
constexpr int kDeflateLevel = 3;
constexpr std::size_t kMaxPathBytes = 207;
constexpr std::string_view kErrClosed = "workbook is closed";

constexpr std::string_view kContentTypesPart = "[Content_Types].xml";
constexpr std::string_view kRootRelsPart = "_rels/.rels";
constexpr std::string_view kAppPart = "docProps/app.xml";
constexpr std::string_view kCorePart = "docProps/core.xml";
constexpr std::string_view kWorkbookPart = "xl/workbook.xml";
constexpr std::string_view kWorkbookRelsPart = "xl/_rels/workbook.xml.rels";
constexpr std::string_view kStylesPart = "xl/styles.xml";

// The part names of a package, in the order Save writes them.
std::vector<std::string_view> PartNames(bool strings) {
  std::vector<std::string_view> names = {kContentTypesPart, kRootRelsPart,     kAppPart,   kCorePart,
                                         kWorkbookPart,     kWorkbookRelsPart, kStylesPart};
  if (strings) names.push_back(SharedStrings::kPart);
  names.push_back(Worksheet::kPart);
  return names;
}

// The text from the last "." after the last "/"; empty when there is none.
std::string_view Extension(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  const std::size_t dot = path.rfind('.');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
  return path.substr(dot);
}

}  // namespace

struct WorkbookModel {
  Worksheet sheet;
  SharedStrings strings;
  bool bold_style = false;  // the style sheet holds the bold format; never dropped once there
  DocTimes times;
};

Workbook::Workbook(std::unique_ptr<WorkbookModel> model) : model_(std::move(model)) {}
Workbook::Workbook(Workbook&&) noexcept = default;
Workbook& Workbook::operator=(Workbook&&) noexcept = default;
Workbook::~Workbook() = default;

Workbook Workbook::Create() {
  auto model = std::make_unique<WorkbookModel>();
  model->times = DocTimesAt(std::time(nullptr));
  return Workbook(std::move(model));
}

Result<void> Workbook::SetCell(std::uint32_t row, std::uint32_t column, std::string_view text) {
  if (!model_) return Fail(std::string(kErrClosed));
  if (row < 1 || row > kMaxRows) return Fail("row " + std::to_string(row) + " out of range");
  if (column < 1 || column > kMaxColumns) return Fail("column " + std::to_string(column) + " out of range");
  // Excel drops the whole shared-strings part when one string is not valid UTF-8.
  std::string repaired;
  if (!text::IsValidUtf8(text)) {
    repaired = text::RepairUtf8(text);
    text = repaired;
  }
  model_->sheet.SetCell(row, column, model_->strings.Intern(text::CutUtf8(text, kMaxCellTextBytes)));
  return {};
}

Result<void> Workbook::SetLayout(const SheetLayout& layout) {
  if (!model_) return Fail(std::string(kErrClosed));
  if (auto checked = Worksheet::CheckLayout(layout); !checked) return checked;
  model_->sheet.ApplyLayout(layout);
  if (!layout.bold_rows.empty()) model_->bold_style = true;
  return {};
}

Result<void> Workbook::Save(const std::string& path) const {
  if (path.size() > kMaxPathBytes) return Fail(std::string(kErrFileNameTooLong));
  const std::string_view workbook_type = WorkbookContentType(Extension(path));
  if (workbook_type.empty()) return Fail(std::string(kErrUnsupportedExtension));
  if (!model_) return Fail(std::string(kErrClosed));
  const WorkbookModel& model = *model_;

  const bool has_strings = model.strings.size() > 0;
  std::vector<std::string> parts;
  parts.push_back(WriteContentTypes(workbook_type, has_strings));
  parts.push_back(WriteRootRelationships());
  parts.push_back(WriteAppProperties());
  parts.push_back(WriteCoreProperties(model.times));
  parts.push_back(WriteWorkbookPart(model.sheet.auto_filter()));
  parts.push_back(WriteWorkbookRelationships(has_strings));
  parts.push_back(WriteStyles(model.bold_style));
  if (has_strings) model.strings.Write(parts.emplace_back(), model.sheet.CellCount());
  model.sheet.Write(parts.emplace_back());

  const std::vector<std::string_view> names = PartNames(has_strings);
  std::vector<EntryView> entries;
  for (std::size_t i = 0; i < names.size(); ++i) entries.push_back({names[i], parts[i]});
  auto archive = WritePackage(entries, kDeflateLevel);
  if (!archive) return std::unexpected(archive.error());
  entries.clear();
  parts.clear();
  auto file = save::SafeFile::Create(path);
  if (!file) return std::unexpected(file.error());
  if (auto written = file->Write(*archive); !written) return std::unexpected(written.error());
  return file->Commit();
}

std::optional<std::string> Workbook::CellText(std::uint32_t row, std::uint32_t column) const {
  if (!model_) return std::nullopt;
  const auto entry = model_->sheet.FindCell(row, column);
  if (!entry) return std::nullopt;
  return std::string(model_->strings.Text(*entry));
}

std::uint32_t Workbook::LastRow() const { return model_ ? model_->sheet.LastRow() : 0; }

}  // namespace workbook

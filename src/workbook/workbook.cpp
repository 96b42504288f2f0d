// The workbook held in memory: its sheets and shared strings, and the way to and from a package file.
#include "workbook/workbook.hpp"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "text/ascii_case.hpp"
#include "workbook/cell_ref.hpp"
#include "workbook/content_types.hpp"
#include "workbook/doc_props.hpp"
#include "workbook/part_reader.hpp"
#include "workbook/relationships.hpp"
#include "workbook/safe_file.hpp"
#include "workbook/shared_strings.hpp"
#include "workbook/styles.hpp"
#include "workbook/unique_fd.hpp"
#include "workbook/workbook_part.hpp"
#include "workbook/worksheet.hpp"
#include "workbook/xml_text.hpp"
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
constexpr std::string_view kStringsPart = "xl/sharedStrings.xml";

std::string SheetPart(std::size_t n) { return "xl/worksheets/sheet" + std::to_string(n) + ".xml"; }

// The part names of a package, in the order Save writes them.
std::vector<std::string> PartNames(std::size_t sheets, bool strings) {
  std::vector<std::string> names = {std::string(kContentTypesPart), std::string(kRootRelsPart),
                                    std::string(kAppPart),          std::string(kCorePart),
                                    std::string(kWorkbookPart),     std::string(kWorkbookRelsPart),
                                    std::string(kStylesPart)};
  if (strings) names.emplace_back(kStringsPart);
  for (std::size_t n = 1; n <= sheets; ++n) names.push_back(SheetPart(n));
  return names;
}

// The text from the last "." after the last "/"; empty when there is none.
std::string_view Extension(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  const std::size_t dot = path.rfind('.');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
  return path.substr(dot);
}

Result<std::string> ReadWholeFile(const std::string& path) {
  const UniqueFd file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) return std::unexpected(FileError("open", path, errno));
  std::string bytes;
  struct stat st;
  if (fstat(file.get(), &st) == 0 && S_ISREG(st.st_mode)) bytes.reserve(static_cast<std::size_t>(st.st_size));
  char buffer[1 << 16];
  while (true) {
    const ssize_t n = read(file.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(FileError("read", path, errno));
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  return bytes;
}

// What a package holds, read off its part names.
struct PackageShape {
  std::size_t sheets = 0;
  bool strings = false;
};

// The package's parts by name: each one of ours once, in the order Save writes them.
Result<PackageShape> CheckPartNames(const std::vector<PackageEntry>& entries) {
  PackageShape shape;
  for (const PackageEntry& entry : entries) {
    if (entry.name == kStringsPart) shape.strings = true;
    if (entry.name.starts_with("xl/worksheets/sheet")) ++shape.sheets;
  }
  const std::vector<std::string> want = PartNames(std::max<std::size_t>(shape.sheets, 1), shape.strings);
  for (const PackageEntry& entry : entries) {
    if (std::find(want.begin(), want.end(), entry.name) == want.end()) {
      return Fail("workbook package: unexpected part " + entry.name);
    }
  }
  for (std::size_t i = 0; i < want.size(); ++i) {
    if (i < entries.size() && entries[i].name == want[i]) continue;
    const bool present =
        std::any_of(entries.begin(), entries.end(), [&](const PackageEntry& e) { return e.name == want[i]; });
    return Fail(std::string("workbook package: ") + (present ? "part out of order " : "missing part ") + want[i]);
  }
  if (entries.size() > want.size()) return Fail("workbook package: part repeated " + entries[want.size()].name);
  return shape;
}

}  // namespace

struct SheetRecord {
  std::string name;
  Worksheet worksheet;
};

struct WorkbookModel {
  std::vector<SheetRecord> sheets;
  int active = 0;
  SharedStrings strings;
  bool bold_style = false;  // the style sheet holds the bold format; never dropped once there
  DocTimes times;

  int FindSheet(std::string_view name) const {
    for (std::size_t i = 0; i < sheets.size(); ++i) {
      if (text::EqualFold(sheets[i].name, name)) return static_cast<int>(i);
    }
    return -1;
  }

  std::vector<SheetEntry> SheetEntries() const {
    std::vector<SheetEntry> entries;
    for (const SheetRecord& sheet : sheets) entries.push_back({sheet.name, sheet.worksheet.auto_filter()});
    return entries;
  }
};

Workbook::Workbook(std::unique_ptr<WorkbookModel> model) : model_(std::move(model)) {}
Workbook::Workbook(Workbook&&) noexcept = default;
Workbook& Workbook::operator=(Workbook&&) noexcept = default;
Workbook::~Workbook() = default;

Workbook Workbook::Create() {
  auto model = std::make_unique<WorkbookModel>();
  model->sheets.push_back({"Sheet1", Worksheet()});
  model->times = DocTimesAt(std::time(nullptr));
  return Workbook(std::move(model));
}

Result<Workbook> Workbook::Open(const std::string& path) {
  std::vector<PackageEntry> entries;
  {
    auto bytes = ReadWholeFile(path);
    if (!bytes) return std::unexpected(bytes.error());
    auto read = ReadPackage(*bytes, UnpackLimit(bytes->size()));
    if (!read) return std::unexpected(read.error());
    entries = std::move(*read);
  }
  const auto shape = CheckPartNames(entries);
  if (!shape) return std::unexpected(shape.error());
  const std::size_t sheet_count = shape->sheets;
  const bool has_strings = shape->strings;
  // The entries stand in PartNames order, the sheets last. A large part is released once read.
  const auto entry = [&](std::string_view name) -> PackageEntry& {
    return *std::find_if(entries.begin(), entries.end(), [&](const PackageEntry& e) { return e.name == name; });
  };
  const auto part = [&](std::string_view name) { return entry(name).data.view(); };

  auto model = std::make_unique<WorkbookModel>();
  if (auto checked = ReadContentTypes(part(kContentTypesPart), sheet_count, has_strings); !checked) {
    return std::unexpected(checked.error());
  }
  for (const auto& [name, want] : {std::pair{kRootRelsPart, WriteRootRelationships()},
                                   std::pair{kAppPart, WriteAppProperties()},
                                   std::pair{kWorkbookRelsPart, WriteWorkbookRelationships(sheet_count, has_strings)}}) {
    if (auto checked = ExpectPart(name, part(name), want); !checked) return std::unexpected(checked.error());
  }
  auto times = ReadCoreProperties(part(kCorePart));
  if (!times) return std::unexpected(times.error());
  model->times = std::move(*times);
  auto bold = ReadStyles(part(kStylesPart));
  if (!bold) return std::unexpected(bold.error());
  model->bold_style = *bold;

  const std::string_view workbook_xml = part(kWorkbookPart);
  auto content = ReadWorkbookPart(workbook_xml);
  if (!content) return std::unexpected(content.error());
  if (content->names.size() != sheet_count) {
    return Fail("xl/workbook.xml: " + std::to_string(content->names.size()) + " sheets for " +
                std::to_string(sheet_count) + " worksheet parts");
  }
  model->active = content->active;

  std::uint64_t references = 0;
  std::uint32_t strings_used = 0;
  for (std::size_t i = 0; i < sheet_count; ++i) {
    const std::string name = SheetPart(i + 1);
    auto sheet = Worksheet::Read(part(name), name, static_cast<int>(i) == model->active, model->bold_style);
    if (!sheet) return std::unexpected(sheet.error());
    entry(name).data = os::Buffer();
    references += sheet->CellCount();
    strings_used = std::max(strings_used, sheet->StringsUsed());
    model->sheets.push_back({std::move(content->names[i]), std::move(*sheet)});
  }
  if (auto checked = ExpectPart(kWorkbookPart, workbook_xml, WriteWorkbookPart(model->SheetEntries(), model->active));
      !checked) {
    return std::unexpected(checked.error());
  }
  if (has_strings) {
    auto strings = SharedStrings::Read(part(kStringsPart), kStringsPart, references);
    if (!strings) return std::unexpected(strings.error());
    entry(kStringsPart).data = os::Buffer();
    model->strings = std::move(*strings);
  }
  if (strings_used > model->strings.size()) {
    return Fail("workbook package: a cell refers to string " + std::to_string(strings_used - 1) + " of " +
                std::to_string(model->strings.size()));
  }
  return Workbook(std::move(model));
}

int Workbook::AddSheet(std::string_view name) {
  if (!model_) return -1;
  const int found = model_->FindSheet(name);
  if (found >= 0) return found;
  model_->sheets.push_back({std::string(name), Worksheet()});
  return static_cast<int>(model_->sheets.size() - 1);
}

void Workbook::SetActiveSheet(int position) {
  if (!model_) return;
  position = std::max(position, 0);
  if (position >= static_cast<int>(model_->sheets.size())) return;
  model_->active = position;
}

Result<void> Workbook::SetCellText(std::string_view sheet, std::string_view ref, std::string_view text) {
  if (!model_) return Fail(std::string(kErrClosed));
  const int index = model_->FindSheet(sheet);
  if (index < 0) return Fail("sheet " + std::string(sheet) + " does not exist");
  const auto cell_ref = ParseCellRef(ref);
  if (!cell_ref) return std::unexpected(cell_ref.error());

  std::string repaired;
  if (!IsValidUtf8(text)) {
    repaired = RepairUtf8(text);
    text = repaired;
  }
  const std::uint32_t entry = model_->strings.Intern(CutUtf8(text, kMaxCellTextBytes));
  model_->sheets[index].worksheet.SetCell(*cell_ref, entry);
  return {};
}

Result<void> Workbook::SetSheetLayout(std::string_view sheet, const SheetLayout& layout) {
  if (!model_) return Fail(std::string(kErrClosed));
  const int index = model_->FindSheet(sheet);
  if (index < 0) return Fail("sheet " + std::string(sheet) + " does not exist");
  if (auto checked = Worksheet::CheckLayout(layout); !checked) return checked;
  model_->sheets[index].worksheet.ApplyLayout(layout);
  if (!layout.bold_rows.empty()) model_->bold_style = true;
  return {};
}

Result<void> Workbook::Save(const std::string& path) const {
  if (path.size() > kMaxPathBytes) return Fail(std::string(kErrFileNameTooLong));
  const std::string_view workbook_type = WorkbookContentType(Extension(path));
  if (workbook_type.empty()) return Fail(std::string(kErrUnsupportedExtension));
  if (!model_) return Fail(std::string(kErrClosed));
  const WorkbookModel& model = *model_;

  const std::size_t sheet_count = model.sheets.size();
  const bool has_strings = model.strings.size() > 0;
  std::vector<std::string> parts;
  parts.push_back(WriteContentTypes(workbook_type, sheet_count, has_strings));
  parts.push_back(WriteRootRelationships());
  parts.push_back(WriteAppProperties());
  parts.push_back(WriteCoreProperties(model.times));
  parts.push_back(WriteWorkbookPart(model.SheetEntries(), model.active));
  parts.push_back(WriteWorkbookRelationships(sheet_count, has_strings));
  parts.push_back(WriteStyles(model.bold_style));
  if (has_strings) {
    std::uint64_t references = 0;
    for (const SheetRecord& sheet : model.sheets) references += sheet.worksheet.CellCount();
    model.strings.Write(parts.emplace_back(), references);
  }
  for (std::size_t i = 0; i < sheet_count; ++i) {
    model.sheets[i].worksheet.Write(parts.emplace_back(), static_cast<int>(i) == model.active);
  }

  const std::vector<std::string> names = PartNames(sheet_count, has_strings);
  std::vector<EntryView> entries;
  for (std::size_t i = 0; i < names.size(); ++i) entries.push_back({names[i], parts[i]});
  auto archive = WritePackage(entries, kDeflateLevel);
  if (!archive) return std::unexpected(archive.error());
  entries.clear();
  parts.clear();
  auto file = SafeFile::Create(path);
  if (!file) return std::unexpected(file.error());
  if (auto written = file->Write(*archive); !written) return written;
  return file->Commit();
}

Result<void> Workbook::Close() {
  model_.reset();
  return {};
}

std::vector<std::string> Workbook::SheetNames() const {
  std::vector<std::string> names;
  if (!model_) return names;
  for (const SheetRecord& sheet : model_->sheets) names.push_back(sheet.name);
  return names;
}

int Workbook::ActiveSheet() const { return model_ ? model_->active : 0; }

std::optional<std::string> Workbook::CellText(std::string_view sheet, std::string_view ref) const {
  if (!model_) return std::nullopt;
  const int index = model_->FindSheet(sheet);
  if (index < 0) return std::nullopt;
  const auto cell_ref = ParseCellRef(ref);
  if (!cell_ref) return std::nullopt;
  const auto entry = model_->sheets[index].worksheet.FindCell(*cell_ref);
  if (!entry) return std::nullopt;
  return std::string(model_->strings.Text(*entry));
}

int Workbook::LastRow(std::string_view sheet) const {
  if (!model_) return 0;
  const int index = model_->FindSheet(sheet);
  if (index < 0) return 0;
  return static_cast<int>(model_->sheets[index].worksheet.LastRow());
}

}  // namespace workbook

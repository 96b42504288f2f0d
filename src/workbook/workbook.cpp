// The workbook held in memory: its one sheet and shared strings, and the way to and from a package file.
#include "workbook/workbook.hpp"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "os/unique_fd.hpp"
#include "text/utf8.hpp"
#include "workbook/content_types.hpp"
#include "workbook/doc_props.hpp"
#include "workbook/part_reader.hpp"
#include "workbook/relationships.hpp"
#include "workbook/safe_file.hpp"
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

// The whole file behind `fd`, read from its start; `path` names it in messages.
Result<std::string> ReadWholeFile(int fd, const std::string& path) {
  struct stat st = {};
  if (fstat(fd, &st) != 0) return std::unexpected(FileError("read", path, errno));
  if (S_ISDIR(st.st_mode)) return std::unexpected(FileError("open", path, EISDIR));
  if (!S_ISREG(st.st_mode))
    return std::unexpected(Wrap("open " + path, Error{std::string(NotRegularCause(st.st_mode))}));
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(st.st_size));
  char buffer[1 << 16];
  for (off_t offset = 0;;) {
    const ssize_t n = pread(fd, buffer, sizeof buffer, offset);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(FileError("read", path, errno));
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
    offset += n;
  }
  return bytes;
}

// The package's parts by name, each one of ours once, in the order Save writes them. Gives whether
// the shared strings part is there.
Result<bool> CheckPartNames(const std::vector<PackageEntry>& entries) {
  const bool strings =
      std::any_of(entries.begin(), entries.end(), [](const PackageEntry& e) { return e.name == SharedStrings::kPart; });
  const std::vector<std::string_view> want = PartNames(strings);
  for (const PackageEntry& entry : entries) {
    if (std::find(want.begin(), want.end(), entry.name) == want.end()) {
      return Fail("workbook package: unexpected part " + entry.name);
    }
  }
  for (std::size_t i = 0; i < want.size(); ++i) {
    if (i < entries.size() && entries[i].name == want[i]) continue;
    const bool present =
        std::any_of(entries.begin(), entries.end(), [&](const PackageEntry& e) { return e.name == want[i]; });
    return Fail(std::string("workbook package: ") + (present ? "part out of order " : "missing part ") +
                std::string(want[i]));
  }
  if (entries.size() > want.size()) return Fail("workbook package: part repeated " + entries[want.size()].name);
  return strings;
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

Result<Workbook> Workbook::Open(const std::string& path) {
  // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
  const os::UniqueFd file(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!file.valid()) return std::unexpected(FileError("open", path, errno));
  auto bytes = ReadWholeFile(file.get(), path);
  if (!bytes) return std::unexpected(bytes.error());
  return FromBytes(std::move(*bytes));
}

Result<Workbook> Workbook::Open(SavedFile saved) { return FromBytes(std::move(saved.bytes)); }

// The sheet and the shared strings are taken apart by a cursor; every other part holds nothing
// but what the writer makes from them (or, for the content types and styles, one of a few fixed
// forms), so it is compared with those bytes whole. Nothing else reads those parts: without the
// comparison a package of another writer would open, and its parts would be dropped by the next
// save.
Result<Workbook> Workbook::FromBytes(std::string bytes) {
  std::vector<PackageEntry> entries;
  {
    auto read = ReadPackage(bytes, UnpackLimit(bytes.size()));
    if (!read) return std::unexpected(read.error());
    entries = std::move(*read);
    std::string().swap(bytes);
  }
  const auto has_strings = CheckPartNames(entries);
  if (!has_strings) return std::unexpected(has_strings.error());
  // The entries stand in PartNames order. A large part is released once read.
  const auto entry = [&](std::string_view name) -> PackageEntry& {
    return *std::find_if(entries.begin(), entries.end(), [&](const PackageEntry& e) { return e.name == name; });
  };
  const auto part = [&](std::string_view name) { return entry(name).data.view(); };

  auto model = std::make_unique<WorkbookModel>();
  if (auto checked = ReadContentTypes(part(kContentTypesPart), *has_strings); !checked) {
    return std::unexpected(checked.error());
  }
  for (const auto& [name, want] :
       {std::pair{kRootRelsPart, WriteRootRelationships()}, std::pair{kAppPart, WriteAppProperties()},
        std::pair{kWorkbookRelsPart, WriteWorkbookRelationships(*has_strings)}}) {
    if (auto checked = ExpectPart(name, part(name), want); !checked) return std::unexpected(checked.error());
  }
  auto times = ReadCoreProperties(part(kCorePart));
  if (!times) return std::unexpected(times.error());
  model->times = std::move(*times);
  auto bold = ReadStyles(part(kStylesPart));
  if (!bold) return std::unexpected(bold.error());
  model->bold_style = *bold;

  auto sheet = Worksheet::Read(part(Worksheet::kPart), model->bold_style);
  if (!sheet) return std::unexpected(sheet.error());
  entry(Worksheet::kPart).data = os::Buffer();
  model->sheet = std::move(*sheet);
  if (auto checked = ExpectPart(kWorkbookPart, part(kWorkbookPart), WriteWorkbookPart(model->sheet.auto_filter()));
      !checked) {
    return std::unexpected(checked.error());
  }
  if (*has_strings) {
    auto strings = SharedStrings::Read(part(SharedStrings::kPart), model->sheet.CellCount());
    if (!strings) return std::unexpected(strings.error());
    entry(SharedStrings::kPart).data = os::Buffer();
    model->strings = std::move(*strings);
  }
  if (const std::uint64_t used = model->sheet.StringsUsed(); used > model->strings.size()) {
    return Fail(std::string(Worksheet::kPart) + ": a cell refers to string " + std::to_string(used - 1) + " of " +
                std::to_string(model->strings.size()));
  }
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

Result<SavedFile> Workbook::Save(const std::string& path) const {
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
  auto file = SafeFile::Create(path);
  if (!file) return std::unexpected(file.error());
  if (auto written = file->Write(*archive); !written) return std::unexpected(written.error());
  if (auto committed = file->Commit(); !committed) return std::unexpected(committed.error());
  return SavedFile{path, std::move(*archive)};
}

Result<void> Workbook::Close() {
  model_.reset();
  return {};
}

std::optional<std::string> Workbook::CellText(std::uint32_t row, std::uint32_t column) const {
  if (!model_) return std::nullopt;
  const auto entry = model_->sheet.FindCell(row, column);
  if (!entry) return std::nullopt;
  return std::string(model_->strings.Text(*entry));
}

std::uint32_t Workbook::LastRow() const { return model_ ? model_->sheet.LastRow() : 0; }

}  // namespace workbook

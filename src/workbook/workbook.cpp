// The workbook held in memory: its sheets, cells and kept parts, and the way to and from a package file.
#include "workbook/workbook.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <unordered_map>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "workbook/cell_ref.hpp"
#include "workbook/content_types.hpp"
#include "workbook/doc_props.hpp"
#include "workbook/relationships.hpp"
#include "workbook/safe_file.hpp"
#include "workbook/shared_strings.hpp"
#include "workbook/styles.hpp"
#include "workbook/workbook_part.hpp"
#include "workbook/worksheet.hpp"
#include "workbook/xml_dom.hpp"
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

bool EqualFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    char y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

std::string FolderOf(std::string_view part) {
  const std::size_t slash = part.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(part.substr(0, slash + 1));
}

// The text from the last "." after the last "/"; empty when there is none.
std::string_view Extension(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  const std::size_t dot = path.rfind('.');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
  return path.substr(dot);
}

Error FileError(std::string_view operation, const std::string& path, int error_number) {
  return Error{std::string(operation) + " " + path + ": " + std::strerror(error_number)};
}

Result<std::string> ReadWholeFile(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(FileError("open", path, errno));
  std::string bytes;
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) bytes.reserve(static_cast<std::size_t>(st.st_size));
  char buffer[1 << 16];
  while (true) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int error_number = errno;
      close(fd);
      return std::unexpected(FileError("read", path, error_number));
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  close(fd);
  return bytes;
}

}  // namespace

struct SheetRecord {
  std::string name;
  std::string part;                      // the worksheet part, or the kept part of a chart sheet
  std::unique_ptr<Worksheet> worksheet;  // null for a sheet that is not a worksheet
};

struct WorkbookModel {
  std::vector<std::string> order;                      // part names in archive order
  std::unordered_map<std::string, std::string> kept;   // parts written back exactly as read
  ContentTypes content_types;
  std::string workbook_name = "xl/workbook.xml";
  WorkbookPart workbook = WorkbookPart::New();
  Relationships workbook_rels;
  std::string strings_name;
  bool strings_from_file = false;
  SharedStrings strings;
  std::string styles_name;
  Styles styles = Styles::Default();
  std::vector<SheetRecord> sheets;
  int active = 0;
  bool drop_calc_chain = false;  // a formula cell was overwritten: Excel rejects a chain that lists it
  std::string last_sheet_name;   // the last sheet looked up by name, as asked
  int last_sheet = -1;

  int FindSheet(std::string_view name) {
    if (last_sheet >= 0 && name == last_sheet_name) return last_sheet;
    for (std::size_t i = 0; i < sheets.size(); ++i) {
      if (EqualFold(sheets[i].name, name)) {
        last_sheet_name = name;
        last_sheet = static_cast<int>(i);
        return last_sheet;
      }
    }
    return -1;
  }

  int FindSheet(std::string_view name) const {
    for (std::size_t i = 0; i < sheets.size(); ++i) {
      if (EqualFold(sheets[i].name, name)) return static_cast<int>(i);
    }
    return -1;
  }

  // Moves a kept part out (matched without regard to case, as part names are); its stored name in `name`.
  std::optional<std::string> Take(std::string& name) {
    auto it = kept.find(name);
    if (it == kept.end()) {
      it = std::find_if(kept.begin(), kept.end(), [&](const auto& entry) { return EqualFold(entry.first, name); });
      if (it == kept.end()) return std::nullopt;
      name = it->first;
    }
    std::string data = std::move(it->second);
    kept.erase(it);
    return data;
  }

  bool PartNameUsed(std::string_view name) const {
    if (kept.contains(std::string(name)) || name == strings_name || name == styles_name) return true;
    return std::any_of(sheets.begin(), sheets.end(), [&](const SheetRecord& s) { return EqualFold(s.part, name); });
  }

  int AddSheet(std::string_view name) {
    std::string part;
    for (std::size_t n = sheets.size() + 1;; ++n) {
      part = FolderOf(workbook_name) + "worksheets/sheet" + std::to_string(n) + ".xml";
      if (!PartNameUsed(part)) break;
    }
    const std::string rel_id = workbook_rels.NewId();
    workbook_rels.items.push_back({rel_id, std::string(kRelWorksheet), RelativeTarget(workbook_name, part), ""});
    content_types.SetOverride(part, kTypeWorksheet);
    workbook.AddSheet(name, rel_id);
    order.push_back(part);
    sheets.push_back({std::string(name), part, std::make_unique<Worksheet>(Worksheet::New())});
    return static_cast<int>(sheets.size() - 1);
  }
};

Workbook::Workbook(std::unique_ptr<WorkbookModel> model) : model_(std::move(model)) {}
Workbook::Workbook(Workbook&&) noexcept = default;
Workbook& Workbook::operator=(Workbook&&) noexcept = default;
Workbook::~Workbook() = default;

Workbook Workbook::Create() {
  auto model = std::make_unique<WorkbookModel>();
  model->order = {std::string(kContentTypesPart), "_rels/.rels", "docProps/app.xml", "docProps/core.xml",
                  "xl/workbook.xml", "xl/_rels/workbook.xml.rels", "xl/styles.xml", "xl/sharedStrings.xml"};
  model->kept["_rels/.rels"] = RootRelationships();
  model->kept["docProps/app.xml"] = AppProperties();
  model->kept["docProps/core.xml"] = CoreProperties(std::time(nullptr));
  model->content_types.defaults = {{"rels", std::string(kTypeRelationships)}, {"xml", "application/xml"}};
  model->content_types.SetOverride("docProps/core.xml", kTypeCoreProperties);
  model->content_types.SetOverride("docProps/app.xml", kTypeExtendedProperties);
  model->content_types.SetOverride("xl/styles.xml", kTypeStyles);
  model->styles_name = "xl/styles.xml";
  model->strings_name = "xl/sharedStrings.xml";
  model->workbook_rels.items.push_back({"rId1", std::string(kRelStyles), "styles.xml", ""});
  model->AddSheet("Sheet1");
  Workbook book(std::move(model));
  book.SetActiveSheet(0);
  return book;
}

Result<Workbook> Workbook::Open(const std::string& path) {
  std::vector<PackageEntry> entries;
  {
    auto bytes = ReadWholeFile(path);
    if (!bytes) return std::unexpected(bytes.error());
    auto read = ReadPackage(*bytes);
    if (!read) return std::unexpected(read.error());
    entries = std::move(*read);
  }
  auto model = std::make_unique<WorkbookModel>();
  for (PackageEntry& entry : entries) {
    model->order.push_back(entry.name);
    model->kept[entry.name] = std::move(entry.data);
  }
  entries.clear();
  const auto missing = [](std::string_view part) { return Fail("workbook package: missing part " + std::string(part)); };

  std::string types_name(kContentTypesPart);
  auto types_xml = model->Take(types_name);
  if (!types_xml) return missing(kContentTypesPart);
  auto types = ContentTypes::Read(*types_xml);
  if (!types) return std::unexpected(types.error());
  model->content_types = std::move(*types);

  if (auto root_rels = model->kept.find("_rels/.rels"); root_rels != model->kept.end()) {
    auto rels = Relationships::Read(root_rels->second, "_rels/.rels");
    if (!rels) return std::unexpected(rels.error());
    if (const Relationship* office = rels->FindType(kRelOfficeDocument)) {
      model->workbook_name = ResolveTarget("", office->target);
    }
  }
  auto workbook_xml = model->Take(model->workbook_name);
  if (!workbook_xml) return missing(model->workbook_name);
  auto workbook = WorkbookPart::Read(*workbook_xml, model->workbook_name);
  if (!workbook) return std::unexpected(workbook.error());
  model->workbook = std::move(*workbook);

  std::string rels_name = RelsPartOf(model->workbook_name);
  if (auto rels_xml = model->Take(rels_name)) {
    auto rels = Relationships::Read(*rels_xml, rels_name);
    if (!rels) return std::unexpected(rels.error());
    model->workbook_rels = std::move(*rels);
  } else {
    model->order.push_back(rels_name);
  }

  const std::string folder = FolderOf(model->workbook_name);
  model->strings_name = folder + "sharedStrings.xml";
  if (const Relationship* rel = model->workbook_rels.FindType(kRelSharedStrings)) {
    model->strings_name = ResolveTarget(model->workbook_name, rel->target);
    if (auto xml = model->Take(model->strings_name)) {
      auto strings = SharedStrings::Read(*xml, model->strings_name);
      if (!strings) return std::unexpected(strings.error());
      model->strings = std::move(*strings);
      model->strings_from_file = true;
    }
  }

  model->styles_name = folder + "styles.xml";
  if (const Relationship* rel = model->workbook_rels.FindType(kRelStyles)) {
    model->styles_name = ResolveTarget(model->workbook_name, rel->target);
  }
  if (auto xml = model->Take(model->styles_name)) {
    auto styles = Styles::Read(*xml, model->styles_name);
    if (!styles) return std::unexpected(styles.error());
    model->styles = std::move(*styles);
  } else {
    model->order.push_back(model->styles_name);
  }
  if (!model->workbook_rels.FindType(kRelStyles)) {
    model->workbook_rels.items.push_back({model->workbook_rels.NewId(), std::string(kRelStyles),
                                          RelativeTarget(model->workbook_name, model->styles_name), ""});
  }
  model->content_types.SetOverride(model->styles_name, kTypeStyles);

  for (const WorkbookPart::SheetEntry& entry : model->workbook.Sheets()) {
    SheetRecord record{entry.name, "", nullptr};
    const Relationship* rel = model->workbook_rels.FindId(entry.rel_id);
    if (rel != nullptr) record.part = ResolveTarget(model->workbook_name, rel->target);
    if (rel != nullptr && IsRelType(rel->type, kRelWorksheet)) {
      auto xml = model->Take(record.part);
      if (!xml) return missing(record.part);
      auto sheet = Worksheet::Read(*xml, record.part);
      if (!sheet) return std::unexpected(sheet.error());
      record.worksheet = std::make_unique<Worksheet>(std::move(*sheet));
    }
    model->sheets.push_back(std::move(record));
  }
  if (model->sheets.empty()) return Fail("workbook package: no sheets");
  model->active = std::clamp(model->workbook.ActiveTab(), 0, static_cast<int>(model->sheets.size()) - 1);
  return Workbook(std::move(model));
}

int Workbook::AddSheet(std::string_view name) {
  if (!model_) return -1;
  const int found = model_->FindSheet(name);
  if (found >= 0) return found;
  return model_->AddSheet(name);
}

void Workbook::SetActiveSheet(int position) {
  if (!model_) return;
  position = std::max(position, 0);
  if (position >= static_cast<int>(model_->sheets.size())) return;
  model_->active = position;
  model_->workbook.SetActiveTab(position);
  for (std::size_t i = 0; i < model_->sheets.size(); ++i) {
    if (model_->sheets[i].worksheet) model_->sheets[i].worksheet->SetTabSelected(static_cast<int>(i) == position);
  }
}

Result<void> Workbook::SetCellText(std::string_view sheet, std::string_view ref, std::string_view text) {
  if (!model_) return Fail(std::string(kErrClosed));
  const int index = model_->FindSheet(sheet);
  if (index < 0 || !model_->sheets[index].worksheet) return Fail("sheet " + std::string(sheet) + " does not exist");
  const auto cell_ref = ParseCellRef(ref);
  if (!cell_ref) return std::unexpected(cell_ref.error());

  std::string repaired;
  if (!IsValidUtf8(text)) {
    repaired = RepairUtf8(text);
    text = repaired;
  }
  const std::uint32_t entry = model_->strings.Intern(CutUtf8(text, kMaxCellTextBytes));
  Worksheet& worksheet = *model_->sheets[index].worksheet;
  Cell& cell = worksheet.CellAt(cell_ref->row, cell_ref->column);
  if (cell.kind == CellKind::kRaw && worksheet.ReleaseRaw(cell)) model_->drop_calc_chain = true;
  cell.kind = CellKind::kShared;
  cell.value = entry;
  return {};
}

Result<void> Workbook::SetSheetLayout(std::string_view sheet, const SheetLayout& layout) {
  if (!model_) return Fail(std::string(kErrClosed));
  const int index = model_->FindSheet(sheet);
  if (index < 0 || !model_->sheets[index].worksheet) return Fail("sheet " + std::string(sheet) + " does not exist");
  if (auto checked = Worksheet::CheckLayout(layout); !checked) return checked;
  const std::uint32_t bold = layout.bold_rows.empty() ? 0 : model_->styles.BoldStyle();
  model_->sheets[index].worksheet->ApplyLayout(layout, bold);
  model_->workbook.SetFilterName(index, model_->sheets[index].name, layout.auto_filter);
  return {};
}

Result<void> Workbook::Save(const std::string& path) const {
  if (path.size() > kMaxPathBytes) return Fail(std::string(kErrFileNameTooLong));
  const std::string_view main_type = WorkbookContentType(Extension(path));
  if (main_type.empty()) return Fail(std::string(kErrUnsupportedExtension));
  if (!model_) return Fail(std::string(kErrClosed));
  const WorkbookModel& model = *model_;

  ContentTypes types = model.content_types;
  Relationships rels = model.workbook_rels;
  types.SetOverride(model.workbook_name, main_type);
  const bool write_strings = model.strings.size() > 0 || model.strings_from_file;
  if (write_strings) {
    if (!rels.FindType(kRelSharedStrings)) {
      rels.items.push_back({rels.NewId(), std::string(kRelSharedStrings),
                            RelativeTarget(model.workbook_name, model.strings_name), ""});
    }
    types.SetOverride(model.strings_name, kTypeSharedStrings);
  } else {
    rels.RemoveType(kRelSharedStrings);
    types.RemoveOverride(model.strings_name);
  }
  std::string skipped;
  if (model.drop_calc_chain) {
    if (const Relationship* chain = rels.FindType(kRelCalcChain)) {
      skipped = ResolveTarget(model.workbook_name, chain->target);
      types.RemoveOverride(skipped);
      rels.RemoveType(kRelCalcChain);
    }
  }

  std::vector<std::pair<std::string, std::string>> generated;
  generated.emplace_back(std::string(kContentTypesPart), types.Write());
  generated.emplace_back(model.workbook_name, model.workbook.Write());
  generated.emplace_back(RelsPartOf(model.workbook_name), rels.Write());
  generated.emplace_back(model.styles_name, model.styles.Write());
  if (write_strings) {
    std::uint64_t references = 0;
    for (const SheetRecord& sheet : model.sheets) {
      if (sheet.worksheet) references += sheet.worksheet->SharedReferences();
    }
    std::string xml;
    model.strings.Write(xml, references);
    generated.emplace_back(model.strings_name, std::move(xml));
  }
  for (const SheetRecord& sheet : model.sheets) {
    if (!sheet.worksheet) continue;
    std::string xml;
    sheet.worksheet->Write(xml);
    generated.emplace_back(sheet.part, std::move(xml));
  }

  std::vector<EntryView> entries;
  std::vector<bool> placed(generated.size(), false);
  for (const std::string& name : model.order) {
    if (name == skipped) continue;
    auto it = std::find_if(generated.begin(), generated.end(), [&](const auto& g) { return g.first == name; });
    if (it != generated.end()) {
      const std::size_t i = static_cast<std::size_t>(it - generated.begin());
      if (!placed[i]) entries.push_back({it->first, it->second});
      placed[i] = true;
    } else if (auto kept = model.kept.find(name); kept != model.kept.end()) {
      entries.push_back({kept->first, kept->second});
    }
  }
  for (std::size_t i = 0; i < generated.size(); ++i) {
    if (!placed[i]) entries.push_back({generated[i].first, generated[i].second});
  }

  auto archive = WritePackage(entries, kDeflateLevel);
  if (!archive) return std::unexpected(archive.error());
  generated.clear();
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
  const int index = std::as_const(*model_).FindSheet(sheet);
  if (index < 0 || !model_->sheets[index].worksheet) return std::nullopt;
  const auto cell_ref = ParseCellRef(ref);
  if (!cell_ref) return std::nullopt;
  const Worksheet& worksheet = *model_->sheets[index].worksheet;
  const Cell* cell = worksheet.FindCell(cell_ref->row, cell_ref->column);
  if (cell == nullptr) return std::nullopt;
  if (cell->kind == CellKind::kShared) {
    if (cell->value >= model_->strings.size()) return std::nullopt;
    return std::string(model_->strings.Text(cell->value));
  }
  pugi::xml_document doc;
  if (!ParseXml(doc, worksheet.RawCell(cell->value), "cell")) return std::nullopt;
  const pugi::xml_node node = doc.document_element();
  const std::string_view type = node.attribute("t").value();
  if (type == "s") {
    const unsigned entry = Child(node, "v").text().as_uint(~0u);
    if (entry >= model_->strings.size()) return std::nullopt;
    return std::string(model_->strings.Text(entry));
  }
  if (type == "inlineStr") {
    std::string text;
    const pugi::xml_node is = Child(node, "is");
    for (pugi::xml_node child : is.children()) {
      if (LocalName(child) == "t") text.append(child.text().get());
      if (LocalName(child) == "r") text.append(Child(child, "t").text().get());
    }
    return DecodeEscapes(text);
  }
  return std::nullopt;
}

int Workbook::LastRow(std::string_view sheet) const {
  if (!model_) return 0;
  const int index = std::as_const(*model_).FindSheet(sheet);
  if (index < 0 || !model_->sheets[index].worksheet) return 0;
  return static_cast<int>(model_->sheets[index].worksheet->LastRow());
}

}  // namespace workbook

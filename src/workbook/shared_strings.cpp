// The shared-string table (xl/sharedStrings.xml): every text of the workbook's text cells, once each.
#include "workbook/shared_strings.hpp"

#include <charconv>
#include <functional>

#include <pugixml.hpp>

#include "workbook/xml_dom.hpp"
#include "workbook/xml_text.hpp"

namespace workbook {
namespace {

std::uint64_t Hash(std::string_view text) { return std::hash<std::string_view>{}(text); }

void AppendNumber(std::string& out, std::uint64_t n) {
  char buffer[24];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, n);
  out.append(buffer, end);
}

// Text of the <t> elements of one <si> (runs included, phonetic hints left out), as Excel shows it.
std::string SiText(const pugi::xml_node& si) {
  std::string text;
  for (pugi::xml_node child : si.children()) {
    if (LocalName(child) == "t") {
      text.append(child.text().get());
    } else if (LocalName(child) == "r") {
      text.append(Child(child, "t").text().get());
    }
  }
  return DecodeEscapes(text);
}

}  // namespace

std::size_t SharedStrings::Slot(std::string_view text, std::uint64_t hash) const {
  const std::size_t mask = slots_.size() - 1;
  std::size_t slot = hash & mask;
  const auto low = static_cast<std::uint32_t>(hash >> 32);
  while (true) {
    const std::uint32_t entry = slots_[slot];
    if (entry == 0) return slot;
    const std::uint32_t index = entry - 1;
    if (hashes_[index] == low && !rich_.contains(index) && Text(index) == text) return slot;
    slot = (slot + 1) & mask;
  }
}

void SharedStrings::Grow() {
  std::vector<std::uint32_t> old = std::move(slots_);
  slots_.assign(old.empty() ? 1024 : old.size() * 2, 0);
  const std::size_t mask = slots_.size() - 1;
  for (const std::uint32_t entry : old) {
    if (entry == 0) continue;
    std::size_t slot = Hash(Text(entry - 1)) & mask;
    while (slots_[slot] != 0) slot = (slot + 1) & mask;
    slots_[slot] = entry;
  }
}

std::uint32_t SharedStrings::Append(std::string_view text) {
  arena_.append(text);
  offsets_.push_back(arena_.size());
  hashes_.push_back(static_cast<std::uint32_t>(Hash(text) >> 32));
  return size() - 1;
}

std::uint32_t SharedStrings::Intern(std::string_view text) {
  if ((size() + 1) * 2 > slots_.size()) Grow();
  const std::uint64_t hash = Hash(text);
  const std::size_t slot = Slot(text, hash);
  if (slots_[slot] != 0) return slots_[slot] - 1;
  const std::uint32_t index = Append(text);
  slots_[slot] = index + 1;
  return index;
}

std::string_view SharedStrings::Text(std::uint32_t index) const {
  return std::string_view(arena_).substr(offsets_[index], offsets_[index + 1] - offsets_[index]);
}

void SharedStrings::Write(std::string& out, std::uint64_t references) const {
  out.reserve(out.size() + arena_.size() + size() * 16 + 256);
  out.append(kXmlDeclaration);
  out.append("<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\"");
  AppendNumber(out, references);
  out.append("\" uniqueCount=\"");
  AppendNumber(out, size());
  out.append("\">");
  for (std::uint32_t i = 0; i < size(); ++i) {
    out.append("<si>");
    if (!rich_.empty()) {
      if (auto it = rich_.find(i); it != rich_.end()) {
        out.append(it->second).append("</si>");
        continue;
      }
    }
    AppendTElement(out, Text(i));
    out.append("</si>");
  }
  out.append("</sst>");
}

Result<SharedStrings> SharedStrings::Read(std::string_view xml, std::string_view part) {
  SharedStrings table;
  const auto fail = [&](std::string_view what) { return Fail(std::string(part) + ": " + std::string(what)); };
  // Most tables are <si><t>text</t></si> over and over; those are read here directly, and any other
  // <si> (runs, phonetic hints, an empty <t/>) through pugixml, one at a time.
  std::size_t pos = xml.find("<sst");
  if (pos == std::string_view::npos) return fail("no <sst> element");
  pos = xml.find('>', pos);
  if (pos == std::string_view::npos) return fail("unterminated <sst> element");
  if (xml[pos - 1] == '/') return table;
  ++pos;
  while (true) {
    pos = xml.find('<', pos);
    if (pos == std::string_view::npos) return fail("unterminated <sst> element");
    const std::string_view rest = xml.substr(pos);
    if (rest.starts_with("</sst") || rest.starts_with("</x:sst")) break;
    if (rest.starts_with("<!--")) {
      pos = xml.find("-->", pos);
      if (pos == std::string_view::npos) return fail("unterminated comment");
      continue;
    }
    if (!rest.starts_with("<si")) return fail("unexpected element in <sst>");
    if (rest.starts_with("<si/>")) {
      table.Append("");
      pos += 5;
      continue;
    }
    const std::size_t end = xml.find("</si>", pos);
    if (end == std::string_view::npos) return fail("unterminated <si> element");
    const std::string_view si = xml.substr(pos, end + 5 - pos);
    pos = end + 5;
    const std::string_view inner = si.substr(4, si.size() - 9);
    constexpr std::string_view kPreserve = "<t xml:space=\"preserve\">";
    const std::size_t open = inner.starts_with("<t>") ? 3 : inner.starts_with(kPreserve) ? kPreserve.size() : 0;
    if (si[3] == '>' && open != 0 && inner.ends_with("</t>")) {
      const std::string_view raw = inner.substr(open, inner.size() - open - 4);
      if (raw.find('<') == std::string_view::npos) {
        std::string text = DecodeEscapes(DecodeEntities(raw));
        if (!IsValidUtf8(text)) text = RepairUtf8(text);
        table.Append(text);
        continue;
      }
    }
    pugi::xml_document doc;
    if (auto parsed = ParseXml(doc, si, part); !parsed) return std::unexpected(parsed.error());
    const pugi::xml_node node = doc.document_element();
    std::string text = SiText(node);
    if (!IsValidUtf8(text)) text = RepairUtf8(text);
    const std::uint32_t index = table.Append(text);
    const bool plain = Child(node, "r").empty() && Child(node, "rPh").empty() && Child(node, "phoneticPr").empty();
    if (!plain) {
      std::string raw_inner;
      for (pugi::xml_node child : node.children()) AppendNode(raw_inner, child);
      table.rich_.emplace(index, std::move(raw_inner));
    }
  }
  // Plain entries become findable, so a cell written later with the same text shares the entry.
  table.slots_.assign(1024, 0);
  while (static_cast<std::size_t>(table.size()) * 2 > table.slots_.size()) table.slots_.resize(table.slots_.size() * 2);
  const std::size_t mask = table.slots_.size() - 1;
  for (std::uint32_t i = 0; i < table.size(); ++i) {
    if (table.rich_.contains(i)) continue;
    const std::uint64_t hash = Hash(table.Text(i));
    std::size_t slot = hash & mask;
    bool duplicate = false;
    while (table.slots_[slot] != 0) {
      if (table.Text(table.slots_[slot] - 1) == table.Text(i)) {
        duplicate = true;
        break;
      }
      slot = (slot + 1) & mask;
    }
    if (!duplicate) table.slots_[slot] = i + 1;
  }
  return table;
}

}  // namespace workbook

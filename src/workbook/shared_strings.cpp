// The shared-string table (xl/sharedStrings.xml): every text of the workbook's text cells, once each.
#include "workbook/shared_strings.hpp"

#include <functional>

#include "text/utf8.hpp"
#include "workbook/sheet_layout.hpp"
#include "workbook/xml_text.hpp"

namespace workbook {
namespace {

// Interns texts and writes them as the shared-string part. Intern hashes a text, Slot probes for
// it, and Append stores it in the arena when it is new; Grow keeps the probe table sparse. An
// entry's index is its order of first appearance, and Write emits entries in that order, so
// indexes already handed out stay right.
constexpr std::string_view kHead = "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\"";

std::uint64_t Hash(std::string_view text) { return std::hash<std::string_view>{}(text); }

}  // namespace

// Linear probing ends only at a match or a free slot, so the table must be non-empty and never
// full; Intern sees to both. The mask works because the size is a power of two.
std::size_t SharedStrings::Slot(std::string_view text, std::uint64_t hash) const {
  const std::size_t mask = slots_.size() - 1;
  std::size_t slot = hash & mask;
  const auto high = static_cast<std::uint32_t>(hash >> 32);
  while (true) {
    const std::uint32_t entry = slots_[slot];
    if (entry == 0) return slot;
    if (hashes_[entry - 1] == high && Text(entry - 1) == text) return slot;
    slot = (slot + 1) & mask;
  }
}

void SharedStrings::Grow() {
  const std::vector<std::uint32_t> old = std::move(slots_);
  slots_.assign(old.empty() ? 1024 : old.size() * 2, 0);
  const std::size_t mask = slots_.size() - 1;
  for (const std::uint32_t entry : old) {
    if (entry == 0) continue;
    // Entries are already distinct, so rehashing looks for a free slot without comparing texts.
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
  // Growing comes before Slot, since it moves every entry. The table stays at most half full: with
  // 1024 slots, the 513th text gives 1026 and doubles it to 2048.
  if ((static_cast<std::size_t>(size()) + 1) * 2 > slots_.size()) Grow();
  const std::uint64_t hash = Hash(text);
  const std::size_t slot = Slot(text, hash);
  if (slots_[slot] != 0) return slots_[slot] - 1;
  const std::uint32_t index = Append(text);
  slots_[slot] = index + 1;
  return index;
}

std::string_view SharedStrings::Text(std::uint32_t index) const {
  // After "ab" and "cde" the offsets are 0, 2, 5, so entry 1 is three bytes from 2.
  return std::string_view{arena_}.substr(offsets_[index], offsets_[index + 1] - offsets_[index]);
}

void SharedStrings::Write(std::string& out, std::uint64_t references) const {
  out.reserve(out.size() + arena_.size() + std::size_t{size()} * 16 + 256);
  out.append(kXmlDeclaration).append(kHead);
  AppendNumber(out, references);
  out.append("\" uniqueCount=\"");
  AppendNumber(out, size());
  out.append("\">");
  for (std::uint32_t i = 0; i < size(); ++i) {
    out.append("<si>");
    AppendTElement(out, Text(i));
    out.append("</si>");
  }
  out.append("</sst>");
}

}  // namespace workbook

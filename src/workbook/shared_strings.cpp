// The shared-string table (xl/sharedStrings.xml): every text of the workbook's text cells, once each.
#include "workbook/shared_strings.hpp"

#include <functional>

#include "text/utf8.hpp"
#include "workbook/part_reader.hpp"
#include "workbook/sheet_layout.hpp"
#include "workbook/xml_text.hpp"

namespace workbook {
namespace {

constexpr std::string_view kHead = "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\"";

std::uint64_t Hash(std::string_view text) { return std::hash<std::string_view>{}(text); }

}  // namespace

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
  if ((static_cast<std::size_t>(size()) + 1) * 2 > slots_.size()) Grow();
  const std::uint64_t hash = Hash(text);
  const std::size_t slot = Slot(text, hash);
  if (slots_[slot] != 0) return slots_[slot] - 1;
  const std::uint32_t index = Append(text);
  slots_[slot] = index + 1;
  return index;
}

std::string_view SharedStrings::Text(std::uint32_t index) const {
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

Result<SharedStrings> SharedStrings::Read(std::string_view xml, std::uint64_t references) {
  SharedStrings table;
  PartReader in(xml, kPart);
  const auto unexpected = [&] { return std::unexpected(in.Unexpected()); };
  std::string_view count_text;
  std::uint32_t unique = 0;
  if (!in.Take(kXmlDeclaration) || !in.Take(kHead)) return unexpected();
  const std::size_t count_start = in.offset();
  if (!in.TakeUntil('"', count_text)) return unexpected();
  // The count is of the cells that refer to the table.
  if (count_text != std::to_string(references)) return std::unexpected(UnexpectedContent(kPart, count_start));
  if (!in.Take("\" uniqueCount=\"") || !in.TakeNumber(unique) || unique == 0 || !in.Take("\">")) return unexpected();
  std::string text;
  std::string stored_again;
  for (std::uint32_t i = 0; i < unique; ++i) {
    std::string_view stored;
    const bool preserve = in.Take("<si><t xml:space=\"preserve\">");
    if (!preserve && !in.Take("<si><t>")) return unexpected();
    const std::size_t start = in.offset();
    if (!in.TakeUntil('<', stored)) return unexpected();
    // Only the form our writer gives a text reads back: its escapes, and the blank rule.
    stored_again.clear();
    if (UnescapeText(stored, text)) AppendText(stored_again, text);
    if (stored_again != stored || NeedsPreserve(text) != preserve || text.size() > kMaxCellTextBytes) {
      return std::unexpected(UnexpectedContent(kPart, start));
    }
    if (!in.Take("</t></si>")) return unexpected();
    if (!text::IsValidUtf8(text))
      return std::unexpected(in.Refuse("string " + std::to_string(i) + " is not valid UTF-8"));
    if (table.Intern(text) != i) {
      return std::unexpected(
          in.Refuse("string " + std::to_string(i) + " repeats string " + std::to_string(table.Intern(text))));
    }
  }
  if (!in.Take("</sst>") || !in.AtEnd()) return unexpected();
  return table;
}

}  // namespace workbook

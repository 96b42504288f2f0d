// The shared-string table (xl/sharedStrings.xml): every text of the workbook's text cells, once each.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace workbook {

// The texts lie back to back in one arena, found through open addressing: with std::unordered_map
// instead, writing the workbook benchmark's 100,000 rows took 35 to 50% more CPU time and 10 to 12 MB
// more memory (a node and often a string allocation per text, a pointer chase per lookup).
class SharedStrings {
 public:
  // The index of `text`, added when it is new. `text` must be valid UTF-8 within the cell limit.
  std::uint32_t Intern(std::string_view text);
  // The text of entry `index`, which must be below size(); valid until the next Intern.
  std::string_view Text(std::uint32_t index) const;
  std::uint32_t size() const { return static_cast<std::uint32_t>(offsets_.size() - 1); }

  // Appends the whole part; `references` is the number of cells that refer to the table.
  void Write(std::string& out, std::uint64_t references) const;

 private:
  std::uint32_t Append(std::string_view text);
  void Grow();
  // The slot that holds `text`, or the free slot where it would go.
  std::size_t Slot(std::string_view text, std::uint64_t hash) const;

  std::string arena_;                      // all texts, back to back
  std::vector<std::uint64_t> offsets_{0};  // entry i is arena_[offsets_[i], offsets_[i+1])
  std::vector<std::uint32_t> slots_;       // open addressing: entry index + 1, 0 for free
  std::vector<std::uint32_t> hashes_;      // high bits of each entry's hash, to skip most compares
};

}  // namespace workbook

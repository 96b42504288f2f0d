// The shared-string table (xl/sharedStrings.xml): every text of the workbook's text cells, once each.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>

#include "error.hpp"

namespace workbook {

class SharedStrings {
 public:
  // The part's name in the package.
  static constexpr std::string_view kPart = "xl/sharedStrings.xml";

  // The index of `text`, added when it is new. `text` must be valid UTF-8 within the cell limit.
  std::uint32_t Intern(std::string_view text);
  // The text of entry `index`, which must be below size(); valid as long as the table.
  std::string_view Text(std::uint32_t index) const { return texts_[index]; }
  std::uint32_t size() const { return static_cast<std::uint32_t>(texts_.size()); }

  // Appends the whole part; `references` is the number of cells that refer to the table.
  void Write(std::string& out, std::uint64_t references) const;
  // Takes apart what Write made for `references` cells. Errors: "xl/sharedStrings.xml: unexpected
  // content at offset N", "...: string N is not valid UTF-8", "...: string N repeats string M".
  static Result<SharedStrings> Read(std::string_view xml, std::uint64_t references);

 private:
  std::deque<std::string> texts_;  // by index; a deque never moves them, so index_ may point into them
  std::unordered_map<std::string_view, std::uint32_t> index_;
};

}  // namespace workbook

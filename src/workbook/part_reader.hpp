// Reading back the fixed XML of our own part writers: a cursor that takes exact texts and numbers,
// and refuses anything else with the part's name and the offset.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "error.hpp"

namespace workbook {

inline constexpr std::string_view kXmlDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

class PartReader {
 public:
  // `xml` and `part` must outlive the reader.
  PartReader(std::string_view xml, std::string_view part) : xml_(xml), part_(part) {}

  // Consumes `literal` when the input goes on with it.
  bool Take(std::string_view literal);
  // Consumes a decimal number without leading zeros that fits `value`.
  bool TakeNumber(std::uint32_t& value);
  // Consumes and gives the bytes before the next `stop`, leaving `stop` unread; false when there is none.
  bool TakeUntil(char stop, std::string_view& taken);
  bool AtEnd() const { return pos_ == xml_.size(); }
  std::size_t offset() const { return pos_; }
  // Whether the input goes on with `literal`, consuming nothing.
  bool Sees(std::string_view literal) const { return xml_.substr(pos_).starts_with(literal); }

  // "PART: unexpected content at offset N", N where reading stopped.
  Error Unexpected() const;
  // "PART: WHAT".
  Error Refuse(std::string_view what) const;

 private:
  std::string_view xml_;
  std::string_view part_;
  std::size_t pos_ = 0;
};

// "PART: unexpected content at offset N".
Error UnexpectedContent(std::string_view part, std::size_t offset);

// Refuses `xml` unless it is exactly `want`, the bytes our writer makes for what was read elsewhere.
// Errors: "PART: unexpected content at offset N", N the first byte that differs.
Result<void> ExpectPart(std::string_view part, std::string_view xml, std::string_view want);

}  // namespace workbook

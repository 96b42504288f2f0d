// Reading back the fixed XML of our own part writers.
#include "workbook/part_reader.hpp"

#include <algorithm>
#include <charconv>

namespace workbook {
// Reads XML by exact match from a position that advances only when a Take call succeeds. After a
// false result the caller can therefore try another form at the same place, or report that offset
// through Unexpected. ExpectPart instead compares a whole part at once.
Error UnexpectedContent(std::string_view part, std::size_t offset) {
  return Error{std::string(part) + ": unexpected content at offset " + std::to_string(offset)};
}

bool PartReader::Take(std::string_view literal) {
  if (!Sees(literal)) return false;
  pos_ += literal.size();
  return true;
}

bool PartReader::TakeNumber(std::uint32_t& value) {
  const char* begin = xml_.data() + pos_;
  const char* end = xml_.data() + xml_.size();
  if (begin == end || *begin < '0' || *begin > '9') return false;
  // Refuses leading zeros, so a number has one accepted spelling: "0" passes, "07" does not.
  if (*begin == '0' && end - begin > 1 && begin[1] >= '0' && begin[1] <= '9') return false;
  const auto [stop, ec] = std::from_chars(begin, end, value);
  // A number past 32 bits, such as 4294967296, fails here with the position unmoved.
  if (ec != std::errc()) return false;
  pos_ += static_cast<std::size_t>(stop - begin);
  return true;
}

// Leaves `stop` itself unread, for the next Take to match; `taken` may be empty.
bool PartReader::TakeUntil(char stop, std::string_view& taken) {
  const std::size_t at = xml_.find(stop, pos_);
  if (at == std::string_view::npos) return false;
  taken = xml_.substr(pos_, at - pos_);
  pos_ = at;
  return true;
}

Error PartReader::Unexpected() const { return UnexpectedContent(part_, pos_); }

Error PartReader::Refuse(std::string_view what) const { return Error{std::string(part_) + ": " + std::string(what)}; }

Result<void> ExpectPart(std::string_view part, std::string_view xml, std::string_view want) {
  if (xml == want) return {};
  // With both ends given, the comparison stops at the shorter text: "ab" against "abc" reports
  // offset 2.
  const auto [differs, unused] = std::mismatch(xml.begin(), xml.end(), want.begin(), want.end());
  return std::unexpected(UnexpectedContent(part, static_cast<std::size_t>(differs - xml.begin())));
}

}  // namespace workbook

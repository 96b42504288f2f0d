// Texts that several test files compare against, written out once: the inventory's column titles,
// the first line of every package part, and simdjson's words for malformed JSON; and Repeat, which
// makes the long texts.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

// Row 1 of the inventory sheet, columns A to L.
inline const std::vector<std::string> kColumnTitles = {
    "partition", "virtualservername", "destination",  "description", "source",    "vs_ip_protocol",
    "profiles",  "pool_name",         "pool_members", "snat_type",   "snat_pool", "irules"};

// The XML declaration, and its line end, that every part of a package starts with.
inline constexpr std::string_view kXmlDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

// simdjson's own texts for malformed JSON.
inline constexpr const char* kJsonStructure =
    "The JSON document has an improper structure: missing or superfluous commas, braces, missing keys, etc.";
inline constexpr const char* kJsonEndedEarly = "JSON document ended early in the middle of an object or array.";
inline constexpr const char* kJsonAtomT = "Problem while parsing an atom starting with the letter 't'";
inline constexpr const char* kJsonAtomF = "Problem while parsing an atom starting with the letter 'f'";
inline constexpr const char* kJsonAtomN = "Problem while parsing an atom starting with the letter 'n'";
inline constexpr const char* kJsonString = "Problem while parsing a string";
inline constexpr const char* kJsonNumber = "Problem while parsing a number";
inline constexpr const char* kJsonTooDeep = "The JSON document was too deep (too many nested objects and arrays)";

// `piece` `times` times over.
inline std::string Repeat(std::string_view piece, std::size_t times) {
  std::string text;
  text.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) text.append(piece);
  return text;
}

}  // namespace testing_support

// The package part [Content_Types].xml: the media type of every part, by extension or by part name.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "error.hpp"

namespace workbook {

inline constexpr std::string_view kTypeWorksheet =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml";
inline constexpr std::string_view kTypeSharedStrings =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml";
inline constexpr std::string_view kTypeStyles =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml";
inline constexpr std::string_view kTypeCoreProperties = "application/vnd.openxmlformats-package.core-properties+xml";
inline constexpr std::string_view kTypeExtendedProperties =
    "application/vnd.openxmlformats-officedocument.extended-properties+xml";
inline constexpr std::string_view kTypeRelationships = "application/vnd.openxmlformats-package.relationships+xml";

// The media type of the workbook part for a file extension (".xlsx", ".xlsm", ".xltx", ".xltm",
// ".xlam"); empty for any other.
std::string_view WorkbookContentType(std::string_view extension);

struct ContentTypes {
  struct Default {
    std::string extension;
    std::string type;
  };
  struct Override {
    std::string part;  // without the leading "/"
    std::string type;
  };
  std::vector<Default> defaults;
  std::vector<Override> overrides;

  // Sets (or adds) the override for `part`.
  void SetOverride(std::string_view part, std::string_view type);
  void RemoveOverride(std::string_view part);

  std::string Write() const;
  static Result<ContentTypes> Read(std::string_view xml);
};

}  // namespace workbook

// Relationship parts (_rels/*.rels): how one package part points at others.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "error.hpp"

namespace workbook {

inline constexpr std::string_view kRelOfficeDocument =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument";
inline constexpr std::string_view kRelWorksheet =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet";
inline constexpr std::string_view kRelSharedStrings =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings";
inline constexpr std::string_view kRelStyles =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles";
inline constexpr std::string_view kRelCoreProperties =
    "http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties";
inline constexpr std::string_view kRelExtendedProperties =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/extended-properties";
inline constexpr std::string_view kRelCalcChain =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/calcChain";

struct Relationship {
  std::string id;
  std::string type;
  std::string target;
  std::string target_mode;  // "External" for links outside the package, else empty
};

// True when `type` is `kind` in either the transitional or the strict namespace: both end alike.
bool IsRelType(std::string_view type, std::string_view kind);

struct Relationships {
  std::vector<Relationship> items;

  const Relationship* FindType(std::string_view kind) const;
  const Relationship* FindId(std::string_view id) const;
  // An id not used yet: "rId1", "rId2", ...
  std::string NewId() const;
  void RemoveType(std::string_view kind);

  std::string Write() const;
  static Result<Relationships> Read(std::string_view xml, std::string_view part);
};

// The relationship part of `part`: "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels".
std::string RelsPartOf(std::string_view part);
// The part a relative or absolute target of `source` names: "worksheets/sheet1.xml" from
// "xl/workbook.xml" gives "xl/worksheets/sheet1.xml".
std::string ResolveTarget(std::string_view source, std::string_view target);
// The target that names `part` from `source`, relative where it lies below the source's folder.
std::string RelativeTarget(std::string_view source, std::string_view part);

}  // namespace workbook

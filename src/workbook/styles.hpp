// The style sheet (xl/styles.xml): fonts and cell formats that cells refer to by index.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <pugixml.hpp>

#include "error.hpp"

namespace workbook {

class Styles {
 public:
  // The smallest sheet Excel accepts: one font, the two fills it insists on, one border, one format.
  static Styles Default();
  // Errors: "PART: <parser message> at offset N".
  static Result<Styles> Read(std::string_view xml, std::string_view part);

  // The index of a cell format that looks like format 0 but with a bold font; added when missing.
  std::uint32_t BoldStyle();
  // True when cell format `style` uses a bold font.
  bool IsBold(std::uint32_t style) const;

  std::string Write() const;

 private:
  pugi::xml_document doc_;
};

}  // namespace workbook

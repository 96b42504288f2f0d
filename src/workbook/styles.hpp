// The style sheet (xl/styles.xml): the default cell format, and a bold one once a layout asks for it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace workbook {

// The cell format index of bold cells, as the sheets write it (s="1").
inline constexpr std::uint32_t kBoldStyle = 1;

// The smallest style sheet Excel accepts (one font, the two fills it insists on, one border, one
// format), with the bold font and format when `bold`.
std::string WriteStyles(bool bold);

}  // namespace workbook

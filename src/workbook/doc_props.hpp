// The document property parts: docProps/app.xml (who wrote the file) and docProps/core.xml (when).
#pragma once

#include <ctime>
#include <string>
#include <string_view>

namespace workbook {

// When a workbook was created and last written, as "2026-12-15T02:15:07Z".
struct DocTimes {
  std::string created;
  std::string modified;
};

// Both times at `when` (UTC).
DocTimes DocTimesAt(std::time_t when);

std::string WriteAppProperties();
std::string WriteCoreProperties(const DocTimes& times);

}  // namespace workbook

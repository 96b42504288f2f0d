// Opening a workbook file by its path, which only tests do: the program reopens what it saved from
// the bytes it wrote.
#pragma once

#include <filesystem>

#include "error.hpp"
#include "workbook/workbook.hpp"

namespace testing_support {

// The workbook in the file at `path`, read whole and taken apart as Workbook::Open takes apart the
// bytes of a save. Only a regular file is read: a FIFO or a device at the path is never waited on.
// Errors: "open PATH: <system message>" ("open PATH: Is not a regular file" for anything else than
// a regular file), "read PATH: <system message>", or Workbook::Open's.
Result<workbook::Workbook> OpenWorkbook(const std::filesystem::path& path);

}  // namespace testing_support

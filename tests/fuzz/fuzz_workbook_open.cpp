// Fuzz target: a workbook opened from arbitrary bytes; whatever opens must take a cell, save and
// read back (workbook_round_trip.hpp).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "workbook/workbook.hpp"
#include "workbook_round_trip.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = fuzz_support::ScratchDir() + "/input.xlsx";
  fuzz_support::WriteWholeFile(path, std::string_view(reinterpret_cast<const char*>(data), size));
  auto book = workbook::Workbook::Open(path);
  if (book) fuzz_support::RoundTrip(*book);
  return 0;
}

// Fuzz target: a workbook opened from arbitrary bytes; whatever opens must take a cell, save and
// read back (workbook_round_trip.hpp).
#include <cstddef>
#include <cstdint>
#include <string>

#include "workbook/workbook.hpp"
#include "workbook_round_trip.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto book = workbook::Workbook::Open(
      workbook::SavedFile{"input.xlsx", std::string(reinterpret_cast<const char*>(data), size)});
  if (book) fuzz_support::RoundTrip(*book);
  return 0;
}

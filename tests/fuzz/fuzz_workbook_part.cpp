// Fuzz target, structure-aware: one XML part of a valid workbook of ours replaced by the input
// (its first byte picks the part, the rest is the part), zipped again and opened; whatever opens
// must take a cell, save and read back (workbook_round_trip.hpp).
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "workbook/workbook.hpp"
#include "workbook/zip_package.hpp"
#include "workbook_round_trip.hpp"

namespace {

// The parts of a workbook such as an export writes: a bold frozen filtered header, widths, and
// texts that need the text rules.
const std::vector<workbook::PackageEntry>& ValidParts() {
  static const std::vector<workbook::PackageEntry> kParts = [] {
    workbook::Workbook book = workbook::Workbook::Create();
    const char* texts[] = {"partition", "name", " lead", "a & b < c", "_x0041_", "line\r\nend", "\x01"};
    for (std::uint32_t i = 0; i < 7; ++i) {
      fuzz_support::Require(book.SetCell(1, i + 1, texts[i]).has_value(), "a title cell is set");
      fuzz_support::Require(book.SetCell(2, i + 1, texts[(i + 3) % 7]).has_value(), "a row's cell is set");
    }
    fuzz_support::Require(book.SetLayout({1, workbook::CellRange{1, 1, 2, 7}, {12, 0, 30.5}, {1}}).has_value(),
                          "the layout is set");
    const std::string path = fuzz_support::ScratchDir() + "/saved.xlsx";
    fuzz_support::Require(book.Save(path).has_value(), "the valid workbook saves");
    std::ifstream in(path, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    auto entries = workbook::ReadPackage(bytes, workbook::UnpackLimit(bytes.size()));
    fuzz_support::Require(entries.has_value(), "the valid workbook unzips");
    return std::move(*entries);
  }();
  return kParts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::vector<workbook::PackageEntry>& parts = ValidParts();
  const std::size_t chosen = data[0] % parts.size();
  const std::string_view replacement(reinterpret_cast<const char*>(data + 1), size - 1);
  std::vector<workbook::EntryView> entries;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    entries.push_back({parts[i].name, i == chosen ? replacement : parts[i].data.view()});
  }
  auto archive = workbook::WritePackage(entries, 1);
  fuzz_support::Require(archive.has_value(), "any part zips");
  auto book = workbook::Workbook::Open(workbook::SavedFile{"input.xlsx", std::move(*archive)});
  if (book) fuzz_support::RoundTrip(*book);
  return 0;
}

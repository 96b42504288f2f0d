// The parts of a workbook package as Python's zipfile unpacks them.
#include "support/package_parts.hpp"

#include <fstream>

#include "support/paths.hpp"
#include "support/python_script.hpp"

namespace testing_support {
namespace {

// Prints each entry as its name's length, a line end, the name, its data's length, a line end and
// the data.
constexpr const char* kScript =
    "import sys, zipfile\n"
    "out = sys.stdout.buffer\n"
    "with zipfile.ZipFile(sys.argv[1]) as z:\n"
    "    for info in z.infolist():\n"
    "        name = info.filename.encode()\n"
    "        data = z.read(info)\n"
    "        out.write(b'%d\\n' % len(name) + name + b'%d\\n' % len(data) + data)\n";

// The field that `text` holds at `at`: a decimal length, a line end and that many bytes.
bool TakeField(const std::string& text, std::size_t& at, std::string& field) {
  const std::size_t end = text.find('\n', at);
  if (end == std::string::npos) return false;
  const std::size_t length = std::stoul(text.substr(at, end - at));
  if (end + 1 + length > text.size()) return false;
  field = text.substr(end + 1, length);
  at = end + 1 + length;
  return true;
}

}  // namespace

Result<PackageParts> ReadPackageParts(const std::filesystem::path& path) {
  const std::filesystem::path script = MakeTempDir() / "unzip.py";
  std::ofstream(script) << kScript;
  Result<std::string> listing = RunPythonScript(script, path);
  if (!listing) return std::unexpected(Wrap("zipfile", listing.error()));
  PackageParts parts;
  std::size_t at = 0;
  while (at < listing->size()) {
    std::string name;
    std::string data;
    if (!TakeField(*listing, at, name) || !TakeField(*listing, at, data)) return Fail("zipfile: listing cut short");
    parts.emplace_back(std::move(name), std::move(data));
  }
  return parts;
}

std::string PartOf(const std::filesystem::path& path, std::string_view name) {
  auto parts = ReadPackageParts(path);
  if (!parts) return "error: " + parts.error().text;
  for (const auto& [part, data] : *parts) {
    if (part == name) return data;
  }
  return "";
}

}  // namespace testing_support

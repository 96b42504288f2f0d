// The entry of a fuzz target's replay program: calls the target's LLVMFuzzerTestOneInput once on
// each file of the folders and files named on the command line, as libFuzzer replays a corpus, in
// builds without libFuzzer (GCC, the sanitizer suite). A broken rule aborts inside the target; a
// file that cannot be read fails the run, so a missing seed folder is no silent pass.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <system_error>
#include <tuple>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

// The files named by `path`: itself, or a folder's regular files in name order.
std::vector<std::filesystem::path> InputsOf(const std::filesystem::path& path, std::error_code& error) {
  if (!std::filesystem::is_directory(path, error)) return {path};
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(path, error)) {
    if (entry.is_regular_file(error)) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace

int main(int argc, char** argv) {
  const std::span<char*> words(argv, static_cast<std::size_t>(argc));
  std::size_t replayed = 0;
  for (const char* word : words.subspan(1)) {
    std::error_code error;
    const std::vector<std::filesystem::path> inputs = InputsOf(word, error);
    if (error) {
      std::ignore = std::fprintf(stderr, "%s: %s\n", word, error.message().c_str());
      return 1;
    }
    for (const std::filesystem::path& input : inputs) {
      std::ifstream file(input, std::ios::binary);
      const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
      if (!file.is_open() || file.bad()) {
        std::ignore = std::fprintf(stderr, "%s: cannot be read\n", input.c_str());
        return 1;
      }
      // Its status only tells libFuzzer whether to keep the input in its corpus.
      std::ignore = LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
      ++replayed;
    }
  }
  std::ignore = std::printf("replayed %zu inputs\n", replayed);
  return replayed > 0 ? 0 : 1;
}

// Start-up of the program: options into settings, and password masking.
#include "ltm/startup.hpp"

#include <cstdio>
#include <tuple>
#include <vector>

namespace ltm {

// The set keeps pointers into `settings`, not values of its own, so a later Parse writes straight
// through them.
flags::FlagSet DeclareOptions(std::string program, Settings& settings) {
  flags::FlagSet set(std::move(program));
  set.StringVar(&settings.host, "a", std::string(kDefaultHost), std::string(kHostHelp));
  set.StringVar(&settings.user, "u", std::string(kDefaultUser), std::string(kUserHelp));
  set.StringVar(&settings.password, "p", std::string(kDefaultPassword), std::string(kPasswordHelp),
                flags::Value::kSecret);
  set.StringVar(&settings.file, "f", std::string(kDefaultFile), std::string(kFileHelp));
  return set;
}

void MaskPasswordValues(char** argv, std::span<const flags::ValuePlace> places) {
  for (const flags::ValuePlace& place : places) {
    if (place.name != "p") continue;
    // Places count from the first word after the program name, so word 0 is argv[1]. With word 0,
    // offset 3 and length 4, bytes 3 to 6 of argv[1] become 'x' and the rest of that string stays.
    char* word = argv[place.word + 1];
    for (std::size_t i = 0; i < place.length; ++i) word[place.offset + i] = 'x';
  }
}

std::variant<Settings, int> ParseCommandLine(int argc, char** argv) {
  // A process can be started with argc 0 or a null argv[0]; the name is then empty.
  std::string program = argc > 0 && argv[0] != nullptr ? argv[0] : "";
  std::vector<std::string_view> words;
  for (int i = 1; i < argc; ++i) words.emplace_back(argv[i]);

  // Declared before `options`, which points into it, so it is destroyed after it.
  Settings settings;
  flags::FlagSet options = DeclareOptions(std::move(program), settings);
  const flags::ParseOutcome outcome = options.Parse(words);
  // A failed write to standard error has nowhere else to be reported; the exit status still tells.
  switch (outcome.kind) {
    case flags::ParseOutcome::Kind::kHelp: std::ignore = std::fputs(options.Usage().c_str(), stderr); return 0;
    case flags::ParseOutcome::Kind::kError:
      std::ignore = std::fputs((outcome.message + "\n" + options.Usage()).c_str(), stderr);
      return 2;
    case flags::ParseOutcome::Kind::kOk: break;
  }
  // Parse reads these same bytes through `words`, so masking must follow it; done earlier, the
  // password would be read as x's.
  MaskPasswordValues(argv, outcome.values);
  return settings;
}

}  // namespace ltm

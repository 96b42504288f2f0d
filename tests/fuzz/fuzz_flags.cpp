// libFuzzer target: the program's option set on arbitrary command lines (the input split at NUL
// bytes into words). Beyond not crashing, each outcome must be consistent:
// - the usage text is the same after every parse;
// - an error message starts with one of the three fixed texts, is one line safe for a terminal,
//   and shows nothing after the password option's name where its word has that name after the
//   dashes;
// - every stored value lies inside its word, and each option holds the value of its last place
//   (its default when it has none), on success and on help alike;
// - masking the password overwrites exactly the bytes of the -p values, with 'x';
// - the same words parse the same way again.
// A broken rule aborts, which libFuzzer reports as a finding.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "flags/flag_set.hpp"
#include "ltm/settings.hpp"
#include "ltm/startup.hpp"
#include "text/quote.hpp"

namespace {

[[noreturn]] void Broken(const char* rule, const std::string& detail) {
  // Nothing is left to do when even this write fails: the abort is the report.
  std::ignore = std::fprintf(stderr, "broken rule: %s\ndetail: %s\n", rule, detail.c_str());
  std::abort();
}

std::string Describe(const flags::ParseOutcome& outcome) {
  std::string text = std::to_string(static_cast<int>(outcome.kind)) + " " + outcome.message;
  for (const flags::ValuePlace& place : outcome.values) {
    text += " " + place.name + "@" + std::to_string(place.word) + ":" + std::to_string(place.offset) + "+" +
            std::to_string(place.length);
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string kUsage = [] {
    ltm::Settings settings;
    return ltm::DeclareOptions("ltm-export", settings).Usage();
  }();

  const std::string input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> texts;
  for (size_t start = 0;;) {
    const size_t nul = input.find('\0', start);
    texts.push_back(input.substr(start, nul == std::string::npos ? std::string::npos : nul - start));
    if (nul == std::string::npos) break;
    start = nul + 1;
  }
  const std::vector<std::string_view> words(texts.begin(), texts.end());

  ltm::Settings settings;
  flags::FlagSet options = ltm::DeclareOptions("ltm-export", settings);
  const flags::ParseOutcome outcome = options.Parse(words);
  if (options.Usage() != kUsage) Broken("usage text stable", options.Usage());

  if (outcome.kind == flags::ParseOutcome::Kind::kError) {
    const std::string_view message = outcome.message;
    if (!message.starts_with(flags::kBadSyntax) && !message.starts_with(flags::kNotDefined) &&
        !message.starts_with(flags::kNeedsArgument)) {
      Broken("error message with a fixed start", outcome.message);
    }
    if (message.find('\n') != std::string_view::npos || text::EscapeControls(message) != message) {
      Broken("error message on one line, safe for a terminal", outcome.message);
    }
    // What a message shows of the command line, after its dashes.
    std::string_view shown = message.substr(message.find(": ") + 2);
    shown.remove_prefix(std::min(shown.find_first_not_of('-'), shown.size()));
    if (shown.starts_with("p") && shown != "p") Broken("nothing after the password option's name", outcome.message);
  } else if (!outcome.message.empty()) {
    Broken("message only on error", outcome.message);
  }

  std::map<std::string, std::string> last{{"a", std::string(ltm::kDefaultHost)},
                                          {"u", std::string(ltm::kDefaultUser)},
                                          {"p", std::string(ltm::kDefaultPassword)},
                                          {"f", std::string(ltm::kDefaultFile)}};
  for (const flags::ValuePlace& place : outcome.values) {
    if (place.word >= words.size() || place.offset > words[place.word].size() ||
        place.length > words[place.word].size() - place.offset) {
      Broken("value inside its word", Describe(outcome));
    }
    if (!last.contains(place.name)) Broken("value of a declared option", Describe(outcome));
    last[place.name] = std::string(words[place.word].substr(place.offset, place.length));
  }
  const std::map<std::string, std::string> stored{
      {"a", settings.host}, {"u", settings.user}, {"p", settings.password}, {"f", settings.file}};
  if (stored != last) Broken("each option holds its last value", Describe(outcome));

  // argv as the process has it: the program, then the words, each ending in NUL.
  std::vector<std::string> arguments{"ltm-export"};
  arguments.insert(arguments.end(), texts.begin(), texts.end());
  std::vector<char*> argv;
  argv.reserve(arguments.size());
  for (std::string& argument : arguments) argv.push_back(argument.data());
  ltm::MaskPasswordValues(argv.data(), outcome.values);
  std::vector<std::string> want = texts;
  for (const flags::ValuePlace& place : outcome.values) {
    if (place.name == "p") want[place.word].replace(place.offset, place.length, place.length, 'x');
  }
  for (size_t i = 0; i < texts.size(); ++i) {
    if (arguments[i + 1] != want[i]) Broken("masking overwrites exactly the -p values", Describe(outcome));
  }

  ltm::Settings again_settings;
  flags::FlagSet again = ltm::DeclareOptions("ltm-export", again_settings);
  if (Describe(again.Parse(words)) != Describe(outcome)) Broken("same words, same outcome", Describe(outcome));
  return 0;
}

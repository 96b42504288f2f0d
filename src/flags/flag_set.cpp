// The option set's parsing rules and usage text.
#include "flags/flag_set.hpp"

#include <algorithm>
#include <utility>

#include "text/quote.hpp"

namespace flags {

// Holds declared options, fills their targets from command-line words and writes the usage text.
// StringVar adds to the list that Parse searches through Find and Usage prints, so declarations
// must come before either call. Parse writes straight into the callers' strings and notes where
// each value sat. Shown trims the words quoted in its errors.
FlagSet::FlagSet(std::string program) : program_(std::move(program)) {}

void FlagSet::StringVar(std::string* target, std::string name, std::string default_value, std::string help,
                        Value value) {
  *target = default_value;
  options_.push_back(Option{std::move(name), std::move(default_value), std::move(help), target, value});
}

// The first declaration of a name wins. The pointer leads into options_, so a later StringVar may
// invalidate it.
const FlagSet::Option* FlagSet::Find(std::string_view name) const {
  for (const Option& option : options_) {
    if (option.name == name) return &option;
  }
  return nullptr;
}

std::string_view FlagSet::Shown(std::string_view text, std::size_t name_at) const {
  // Also covers npos, which Parse passes for a word of dashes alone, such as "---".
  if (name_at >= text.size()) return text;
  const std::string_view name = text.substr(name_at);
  std::string_view shown = text;
  for (const Option& option : options_) {
    // The cut only ever moves left, so the shortest matching secret name decides: with secrets "p"
    // and "pass", "passX" is shown as "p".
    if (option.value == Value::kSecret && name.starts_with(option.name) &&
        name_at + option.name.size() < shown.size()) {
      shown = text.substr(0, name_at + option.name.size());
    }
  }
  return shown;
}

ParseOutcome FlagSet::Parse(std::span<const std::string_view> words) {
  ParseOutcome outcome;
  auto fail = [&outcome](std::string_view prefix, std::string_view filler) {
    outcome.kind = ParseOutcome::Kind::kError;
    outcome.message.assign(prefix).append(text::EscapeControlsInLine(filler));
    return outcome;
  };

  std::size_t next = 0;
  while (next < words.size()) {
    const std::size_t index = next;
    const std::string_view word = words[index];
    // A lone "-" or a word without a dash ends parsing without an error.
    if (word.size() < 2 || word[0] != '-') break;
    std::size_t dashes = 1;
    if (word[1] == '-') {
      dashes = 2;
      if (word.size() == 2) break;  // "--" ends the options and is used up
    }
    std::string_view name = word.substr(dashes);
    if (name.empty() || name[0] == '-' || name[0] == '=') {
      return fail(kBadSyntax, Shown(word, word.find_first_not_of('-')));
    }
    ++next;

    bool has_value = false;
    std::size_t value_word = index;
    std::size_t value_offset = 0;
    std::string_view value;
    // An "=" in first place was refused above, so the name is never empty.
    if (const std::size_t eq = name.find('=', 1); eq != std::string_view::npos) {
      // For "--p=ab", dashes is 2 and eq is 1, so the value "ab" starts at offset 4 of the same
      // word. Later "=" signs stay in the value.
      has_value = true;
      value = name.substr(eq + 1);
      value_offset = dashes + eq + 1;
      name = name.substr(0, eq);
    }

    const Option* option = Find(name);
    if (option == nullptr) {
      // Reached only after the lookup fails, so a declared "h" or "help" is an ordinary option.
      if (name == "h" || name == "help") {
        outcome.kind = ParseOutcome::Kind::kHelp;
        return outcome;
      }
      return fail(kNotDefined, Shown(name, 0));
    }
    if (!has_value) {
      // The next word is taken whatever it looks like: "-p -x" stores "-x".
      if (next == words.size()) return fail(kNeedsArgument, name);
      value_word = next;
      value_offset = 0;
      value = words[next];
      ++next;
    }
    *option->target = std::string(value);
    outcome.values.push_back(ValuePlace{option->name, value_word, value_offset, value.size()});
  }
  return outcome;
}

std::string FlagSet::Usage() const {
  std::vector<const Option*> sorted;
  sorted.reserve(options_.size());
  for (const Option& option : options_) sorted.push_back(&option);
  // Sorts pointers, leaving options_ in declaration order.
  std::ranges::sort(sorted, {}, [](const Option* o) -> const std::string& { return o->name; });

  std::string text = "Usage of " + text::EscapeControlsInLine(program_) + ":\n";
  for (const Option* option : sorted) {
    text.append("  -").append(option->name).append(" string\n");
    text.append("    \t").append(option->help);
    if (!option->default_value.empty()) {
      text.append(" (default ").append(text::Quote(option->default_value)).append(")");
    }
    text.append("\n");
  }
  return text;
}

}  // namespace flags

// The command-line option set: text options with a default and a help text, parsed from the words
// after the program name, with the usage text and the three command-line error messages.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace flags {

// Where an option's value sat on the command line: word `word` (counted among the words handed
// to Parse), bytes [offset, offset + length) of it. "-p secret" puts it in the next word at offset
// 0; "-p=secret" and "--p=secret" put it after the "=" in the option's own word.
struct ValuePlace {
  std::string name;
  std::size_t word = 0;
  std::size_t offset = 0;
  std::size_t length = 0;
};

struct ParseOutcome {
  enum class Kind { kOk, kHelp, kError };
  Kind kind = Kind::kOk;
  // kError only: the one-line message, without a newline. The command line's words in it are
  // written as text::EscapeControlsInLine writes them, so that it is safe on a terminal.
  std::string message;
  std::vector<ValuePlace> values;  // every value that was stored, in command-line order
};

inline constexpr std::string_view kBadSyntax = "bad flag syntax: ";
inline constexpr std::string_view kNotDefined = "flag provided but not defined: -";
inline constexpr std::string_view kNeedsArgument = "flag needs an argument: -";

// Whether an option's value may be shown. A secret one is never put into a message, not even when
// it is glued to the option's name, as other tools take it ("-pS3cr3t"): an undeclared option
// whose name begins with a secret option's name is named in its message by that name alone, and
// so is a word of bad syntax whose dashes are followed by it ("---pS3cr3t" as "---p").
enum class Value { kShown, kSecret };

class FlagSet {
 public:
  // `program` is the first word of the command line; it heads the usage text.
  explicit FlagSet(std::string program);

  // Declares a text option and stores `default_value` in `*target` at once. `target` must outlive
  // the FlagSet's Parse.
  void StringVar(std::string* target, std::string name, std::string default_value, std::string help,
                 Value value = Value::kShown);

  // Reads options from `words` (the command line without the program name) until a word that is
  // not an option, "--", or the end. Stores each value in its target as it is read, so on kError
  // earlier options are already set. Help is an undeclared "h" or "help".
  ParseOutcome Parse(std::span<const std::string_view> words);

  // "Usage of PROGRAM:\n", then two lines per option in ascending order of name. PROGRAM is
  // written as text::EscapeControlsInLine writes it; the defaults are quoted (text::Quote).
  std::string Usage() const;

 private:
  struct Option {
    std::string name;
    std::string default_value;
    std::string help;
    std::string* target;
    Value value;
  };
  const Option* Find(std::string_view name) const;
  // `text` as a message shows it: cut after a secret option's name that begins at `name_at`.
  std::string_view Shown(std::string_view text, std::size_t name_at) const;

  std::string program_;
  std::vector<Option> options_;
};

}  // namespace flags

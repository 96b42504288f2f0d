// The option set's parsing rules and usage text.
#include "flags/flag_set.hpp"

#include <algorithm>
#include <utility>

namespace flags {

FlagSet::FlagSet(std::string program) : program_(std::move(program)) {}

void FlagSet::StringVar(std::string* target, std::string name, std::string default_value,
                        std::string help) {
  *target = default_value;
  options_.push_back(Option{std::move(name), std::move(default_value), std::move(help), target});
}

const FlagSet::Option* FlagSet::Find(std::string_view name) const {
  for (const Option& option : options_) {
    if (option.name == name) return &option;
  }
  return nullptr;
}

ParseOutcome FlagSet::Parse(std::span<const std::string_view> words) {
  ParseOutcome outcome;
  auto fail = [&outcome](std::string_view prefix, std::string_view filler) {
    outcome.kind = ParseOutcome::Kind::kError;
    outcome.message.assign(prefix).append(filler);
    return outcome;
  };

  std::size_t next = 0;
  while (next < words.size()) {
    const std::size_t index = next;
    const std::string_view word = words[index];
    if (word.size() < 2 || word[0] != '-') break;
    std::size_t dashes = 1;
    if (word[1] == '-') {
      dashes = 2;
      if (word.size() == 2) break;  // "--" ends the options and is used up
    }
    std::string_view name = word.substr(dashes);
    if (name.empty() || name[0] == '-' || name[0] == '=') return fail(kBadSyntax, word);
    ++next;

    bool has_value = false;
    std::size_t value_word = index;
    std::size_t value_offset = 0;
    std::string_view value;
    // An "=" in first place was refused above, so the name is never empty.
    if (const std::size_t eq = name.find('=', 1); eq != std::string_view::npos) {
      has_value = true;
      value = name.substr(eq + 1);
      value_offset = dashes + eq + 1;
      name = name.substr(0, eq);
    }

    const Option* option = Find(name);
    if (option == nullptr) {
      if (name == "h" || name == "help") {
        outcome.kind = ParseOutcome::Kind::kHelp;
        return outcome;
      }
      return fail(kNotDefined, name);
    }
    if (!has_value) {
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
  for (const Option& option : options_) sorted.push_back(&option);
  std::ranges::sort(sorted, {}, [](const Option* o) -> const std::string& { return o->name; });

  std::string text = "Usage of " + program_ + ":\n";
  for (const Option* option : sorted) {
    text.append("  -").append(option->name).append(" string\n");
    text.append("    \t").append(option->help);
    if (!option->default_value.empty()) {
      text.append(" (default ").append(Quote(option->default_value)).append(")");
    }
    text.append("\n");
  }
  return text;
}

namespace {

// The length of the valid UTF-8 sequence at the start of `text` and its code point, or 0 when
// the first byte does not start one (overlong forms, surrogates and values past U+10FFFF included).
std::size_t DecodeUtf8(std::string_view text, char32_t* code_point) {
  const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char first = byte(0);
  std::size_t length = 0;
  char32_t value = 0;
  char32_t minimum = 0;
  if (first >= 0xC2 && first <= 0xDF) {
    length = 2;
    value = first & 0x1F;
    minimum = 0x80;
  } else if (first >= 0xE0 && first <= 0xEF) {
    length = 3;
    value = first & 0x0F;
    minimum = 0x800;
  } else if (first >= 0xF0 && first <= 0xF4) {
    length = 4;
    value = first & 0x07;
    minimum = 0x10000;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    value = (value << 6) | (byte(i) & 0x3F);
  }
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  *code_point = value;
  return length;
}

// Characters past ASCII that print nothing visible: the C1 controls and the common invisible
// format characters. Everything else that is valid UTF-8 is shown as it is.
bool IsInvisible(char32_t c) {
  return (c >= 0x80 && c <= 0x9F) || c == 0xAD || (c >= 0x200B && c <= 0x200F) ||
         c == 0x2028 || c == 0x2029 || (c >= 0x2060 && c <= 0x2064) || c == 0xFEFF;
}

void AppendHex(std::string& out, unsigned value, int digits) {
  static constexpr char kHex[] = "0123456789abcdef";
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out.push_back(kHex[(value >> shift) & 0xF]);
}

}  // namespace

std::string Quote(std::string_view text) {
  std::string out = "\"";
  std::size_t i = 0;
  while (i < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      char32_t code_point = 0;
      const std::size_t length = DecodeUtf8(text.substr(i), &code_point);
      if (length == 0) {
        out.append("\\x");
        AppendHex(out, c, 2);
        ++i;
      } else if (IsInvisible(code_point)) {
        out.append("\\u");
        AppendHex(out, code_point, 4);
        i += length;
      } else {
        out.append(text.substr(i, length));
        i += length;
      }
      continue;
    }
    switch (c) {
      case '"': out.append("\\\""); break;
      case '\\': out.append("\\\\"); break;
      case '\a': out.append("\\a"); break;
      case '\b': out.append("\\b"); break;
      case '\f': out.append("\\f"); break;
      case '\n': out.append("\\n"); break;
      case '\r': out.append("\\r"); break;
      case '\t': out.append("\\t"); break;
      case '\v': out.append("\\v"); break;
      default:
        if (c < 0x20 || c == 0x7F) {
          out.append("\\x");
          AppendHex(out, c, 2);
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
    ++i;
  }
  out.push_back('"');
  return out;
}

}  // namespace flags

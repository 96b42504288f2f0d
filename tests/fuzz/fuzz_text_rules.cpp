// Fuzz target: the text rules. The UTF-8 check agrees with the decoder; escaping for element text
// reads back as the input; repair gives valid UTF-8; a cut never splits a character, never grows
// and stops only where the next character would pass the limit; a text made safe for a terminal
// holds no control a terminal acts on nor a character that reorders or hides the line, and a text
// without one stays as it is.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <tuple>

#include "text/quote.hpp"
#include "text/utf8.hpp"
#include "workbook/sheet_layout.hpp"
#include "workbook/xml_text.hpp"

#include "../support/unescape_text.hpp"

namespace {

void Require(bool promise, const char* what) {
  if (promise) return;
  // Nothing is left to do when even this write fails: the abort is the report.
  std::ignore = std::fprintf(stderr, "broken promise: %s\n", what);
  std::abort();
}

void CheckEscaping(std::string_view text) {
  std::string stored;
  workbook::AppendText(stored, text);
  for (const char c : stored) {
    const auto byte = static_cast<unsigned char>(c);
    Require(c != '<' && c != '>' && (byte >= 0x20 || c == '\t' || c == '\n'),
            "element text holds no markup or controls");
  }
  std::string read;
  Require(testing_support::UnescapeText(stored, read), "stored element text unescapes");
  Require(read == text, "element text reads back as written");
}

void CheckCut(std::string_view valid, std::size_t limit) {
  const std::string_view cut = text::CutUtf8(valid, limit);
  Require(cut.size() <= valid.size() && cut.size() <= limit, "a cut never grows");
  Require(valid.substr(0, cut.size()) == cut, "a cut is a prefix");
  Require(text::IsValidUtf8(cut), "a cut splits no character");
  if (cut.size() < valid.size()) {
    char32_t code;
    const std::size_t next = text::DecodeUtf8(valid.substr(cut.size()), code);
    Require(next > 0 && cut.size() + next > limit, "a cut stops only where the next character would pass the limit");
  }
}

// Whether `text` holds what a text made safe for a terminal must not: a C0 control other than the
// newline, DEL, a C1 control in UTF-8, a byte 0x80 to 0x9F outside a UTF-8 character, or a
// character that reorders or hides the rest of the line (U+061C, U+200B to U+200F, U+202A to
// U+202E, U+2066 to U+2069, U+FEFF).
bool HasTerminalControl(std::string_view text) {
  while (!text.empty()) {
    const auto byte = static_cast<unsigned char>(text.front());
    if (byte < 0x80) {
      if ((byte < 0x20 && byte != '\n') || byte == 0x7F) return true;
      text.remove_prefix(1);
      continue;
    }
    char32_t code = 0;
    const std::size_t length = text::DecodeUtf8(text, code);
    if (length == 0 ? byte <= 0x9F : code <= 0x9F) return true;
    if (length != 0 && (code == 0x061C || (code >= 0x200B && code <= 0x200F) || (code >= 0x202A && code <= 0x202E) ||
                        (code >= 0x2066 && code <= 0x2069) || code == 0xFEFF)) {
      return true;
    }
    text.remove_prefix(length == 0 ? 1 : length);
  }
  return false;
}

void CheckTerminalSafety(std::string_view text) {
  const std::string shown = text::EscapeControls(text);
  Require(!HasTerminalControl(shown), "a text made safe holds no terminal control");
  if (!HasTerminalControl(text)) Require(shown == text, "a text without terminal controls stays as it is");
  std::string in_line = shown;
  std::ranges::replace(in_line, '\n', ' ');
  Require(text::EscapeControlsInLine(text) == in_line,
          "a text made safe in a line is the same with blanks for newlines");
}

// Whether DecodeUtf8 reads all of `text`, one character after another.
bool DecodesWhole(std::string_view text) {
  while (!text.empty()) {
    char32_t code = 0;
    const std::size_t length = text::DecodeUtf8(text, code);
    if (length == 0) return false;
    text.remove_prefix(length);
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  Require(text::IsValidUtf8(input) == DecodesWhole(input), "the check agrees with the decoder");
  CheckEscaping(input);
  CheckTerminalSafety(input);

  const std::string repaired = text::RepairUtf8(input);
  Require(text::IsValidUtf8(repaired), "repair gives valid UTF-8");
  if (text::IsValidUtf8(input)) Require(repaired == input, "repair keeps valid UTF-8 as it is");
  CheckEscaping(repaired);

  // The cell limit, and a small limit from the input so that cuts land inside short texts too.
  CheckCut(repaired, workbook::kMaxCellTextBytes);
  if (size >= 2) CheckCut(repaired, (data[0] | (data[1] << 8)) % (repaired.size() + 2));
  std::string long_text;
  while (!repaired.empty() && long_text.size() <= workbook::kMaxCellTextBytes) long_text += repaired;
  CheckCut(long_text, workbook::kMaxCellTextBytes);
  return 0;
}

// UTF-8: decoding and encoding one character at a time, checking, repairing and cutting texts.
#include "text/utf8.hpp"

#include <simdjson.h>

namespace text {

// Decodes by the lead byte, which fixes the length, and reads a continuation byte only after
// checking that it lies within the view. RepairUtf8 steps through a text with DecodeUtf8, while
// CutUtf8 looks only at byte patterns and so relies on valid input. A return of 0 can leave a
// rejected value in `code`, so use it only after a nonzero length.
std::size_t DecodeUtf8(std::string_view s, char32_t& code) {
  if (s.empty()) return 0;
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const auto continues = [&](std::size_t i) { return i < s.size() && (byte(i) & 0xC0) == 0x80; };
  const unsigned char lead = byte(0);
  if (lead < 0x80) {
    code = lead;
    return 1;
  }
  // Leads 0xC0 and 0xC1 could only start overlong forms of ASCII, so beginning at 0xC2 spares this
  // branch a range check afterwards.
  if (lead >= 0xC2 && lead <= 0xDF && continues(1)) {
    code = (lead & 0x1Fu) << 6 | (byte(1) & 0x3Fu);
    return 2;
  }
  if (lead >= 0xE0 && lead <= 0xEF && continues(1) && continues(2)) {
    code = (lead & 0x0Fu) << 12 | (byte(1) & 0x3Fu) << 6 | (byte(2) & 0x3Fu);
    if (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return 3;
  }
  if (lead >= 0xF0 && lead <= 0xF4 && continues(1) && continues(2) && continues(3)) {
    code = (lead & 0x07u) << 18 | (byte(1) & 0x3Fu) << 12 | (byte(2) & 0x3Fu) << 6 | (byte(3) & 0x3Fu);
    if (code < 0x10000 || code > 0x10FFFF) return 0;
    return 4;
  }
  return 0;
}

bool IsValidUtf8(std::string_view text) { return simdjson::validate_utf8(text.data(), text.size()); }

std::string RepairUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 16);
  std::size_t copied = 0;  // text[copied, i) is valid and not yet appended
  std::size_t i = 0;
  while (i < text.size()) {
    char32_t code;
    const std::size_t length = DecodeUtf8(text.substr(i), code);
    if (length != 0) {
      i += length;
      continue;
    }
    out.append(text.substr(copied, i - copied));
    out.append("\xEF\xBF\xBD");
    // Skips one byte, not the whole broken sequence: a lone E2 82 becomes two U+FFFD.
    ++i;
    copied = i;
  }
  out.append(text.substr(copied));
  return out;
}

std::string_view CutUtf8(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return text;
  // text[cut] is the first byte left out; while it is a continuation byte, the cut would split a
  // character. "a€" (61 E2 82 AC) with limit 3 backs up to 1 and gives "a".
  std::size_t cut = limit;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return text.substr(0, cut);
}

}  // namespace text

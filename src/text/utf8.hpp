// UTF-8: decoding one character at a time, checking, repairing and cutting texts.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace text {

// The length (1 to 4) of the well-formed UTF-8 sequence at the start of `s`, with its code point in
// `code`; 0 when `s` is empty or does not start with one (a stray continuation byte, an overlong
// form, a surrogate, a code point past U+10FFFF, or a sequence cut short).
std::size_t DecodeUtf8(std::string_view s, char32_t& code);

// True when `text` is well-formed UTF-8 (no overlong forms, surrogates or code points past U+10FFFF;
// noncharacters such as U+FFFE are characters): simdjson's check, which finds a text valid exactly
// when DecodeUtf8 reads all of it.
bool IsValidUtf8(std::string_view text);
// Each byte that is not part of a well-formed UTF-8 sequence becomes U+FFFD.
std::string RepairUtf8(std::string_view text);
// The longest prefix of valid UTF-8 `text` of at most `limit` bytes that does not split a character.
std::string_view CutUtf8(std::string_view text, std::size_t limit);

}  // namespace text

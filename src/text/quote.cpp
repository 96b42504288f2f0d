// Quoting texts for messages, and making them safe for a terminal: one walk, two rules.
#include "text/quote.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

#include "text/utf8.hpp"

namespace text {
namespace {

constexpr char kHex[] = "0123456789abcdef";

void AppendHex(std::string& out, std::uint32_t value, int digits) {
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += kHex[value >> shift & 0xF];
}

// One step of a walk over a text: a well-formed UTF-8 character, or one byte that is not part of
// one (then `code` is the byte's value).
struct Piece {
  std::string_view bytes;
  char32_t code = 0;
  bool character = false;
};

// The written form of a piece that is not shown as it is: \xHH for a byte outside UTF-8 and for an
// ASCII character, \uHHHH or \UHHHHHHHH for any other character.
void AppendEscape(std::string& out, const Piece& piece) {
  if (!piece.character || piece.code < 0x80) {
    out += "\\x";
    AppendHex(out, piece.code, 2);
  } else if (piece.code < 0x10000) {
    out += "\\u";
    AppendHex(out, piece.code, 4);
  } else {
    out += "\\U";
    AppendHex(out, piece.code, 8);
  }
}

// Hands `text` to `show` one piece at a time, in order; `show` appends each piece's form to `out`.
template <typename Show>
void Walk(std::string_view text, std::string& out, Show show) {
  while (!text.empty()) {
    Piece piece;
    std::size_t length = DecodeUtf8(text, piece.code);
    piece.character = length != 0;
    if (!piece.character) {
      length = 1;
      piece.code = static_cast<unsigned char>(text.front());
    }
    piece.bytes = text.substr(0, length);
    show(out, piece);
    text.remove_prefix(length);
  }
}

// Characters that print nothing visible: controls, format characters, separators other than
// U+0020, private use, surrogates and noncharacters. Unassigned code points are not tracked.
bool Printable(std::uint32_t r) {
  static constexpr std::array<std::pair<std::uint32_t, std::uint32_t>, 30> kHidden{{
      {0x0080, 0x00A0},    {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},
      {0x070F, 0x070F},    {0x1680, 0x1680},   {0x180E, 0x180E},   {0x2000, 0x200F},   {0x2028, 0x202F},
      {0x205F, 0x2064},    {0x2066, 0x206F},   {0x3000, 0x3000},   {0xD800, 0xF8FF},   {0xFDD0, 0xFDEF},
      {0xFEFF, 0xFEFF},    {0xFFF9, 0xFFFB},   {0xFFFE, 0xFFFF},   {0x110BD, 0x110BD}, {0x110CD, 0x110CD},
      {0x13430, 0x1343F},  {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001}, {0xE0020, 0xE007F},
      {0xF0000, 0x10FFFF}, {0x1FFFE, 0x1FFFF}, {0x2FFFE, 0x2FFFF}, {0x3FFFE, 0x3FFFF}, {0xEFFFE, 0xEFFFF},
  }};
  return std::ranges::none_of(kHidden, [r](const auto& range) { return r >= range.first && r <= range.second; });
}

// The name of an ASCII character's escape within quotes, or nothing.
const char* NamedEscape(char32_t code) {
  switch (code) {
    case '"': return "\\\"";
    case '\\': return "\\\\";
    case '\a': return "\\a";
    case '\b': return "\\b";
    case '\f': return "\\f";
    case '\n': return "\\n";
    case '\r': return "\\r";
    case '\t': return "\\t";
    case '\v': return "\\v";
    default: return nullptr;
  }
}

// Characters that reorder or hide what follows them on a line: the bidirectional embeddings,
// overrides and isolates, the Arabic letter mark, and the zero-width ones (U+200B to U+200F, with
// the left-to-right and right-to-left marks, and U+FEFF).
bool ReordersOrHides(char32_t c) {
  return c == 0x061C || (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) ||
         c == 0xFEFF;
}

// What EscapeControls writes visibly: every C0 control but the newline, DEL, a C1 control as a
// UTF-8 character or as a byte 0x80 to 0x9F outside one (a terminal reading 8-bit controls takes
// the byte for the control), and the characters that reorder or hide the rest of the line.
bool ShownEscaped(const Piece& piece) {
  const char32_t c = piece.code;
  if (!piece.character) return c >= 0x80 && c <= 0x9F;
  return (c < 0x20 && c != '\n') || (c >= 0x7F && c <= 0x9F) || ReordersOrHides(c);
}

// EscapeControls, with each newline a blank when `newline_as_blank`.
std::string Escape(std::string_view text, bool newline_as_blank) {
  std::string out;
  out.reserve(text.size());
  Walk(text, out, [newline_as_blank](std::string& to, const Piece& piece) {
    if (ShownEscaped(piece)) {
      AppendEscape(to, piece);
    } else if (newline_as_blank && piece.code == '\n') {
      to += ' ';
    } else {
      to += piece.bytes;
    }
  });
  return out;
}

}  // namespace

std::string Quote(std::string_view text) {
  std::string out = "\"";
  out.reserve(text.size() + 2);
  Walk(text, out, [](std::string& to, const Piece& piece) {
    if (const char* named = piece.character ? NamedEscape(piece.code) : nullptr; named != nullptr) {
      to += named;
    } else if (!piece.character || piece.code < 0x20 || piece.code == 0x7F || !Printable(piece.code)) {
      AppendEscape(to, piece);
    } else {
      to += piece.bytes;
    }
  });
  out += '"';
  return out;
}

std::string EscapeControls(std::string_view text) { return Escape(text, false); }

std::string EscapeControlsInLine(std::string_view text) { return Escape(text, true); }

}  // namespace text

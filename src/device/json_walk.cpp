// The record-agnostic part of decoding device answers: failure texts, scalars, reading values no
// record knows, the first value of a body and the parser.
#include "device/json_walk.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>

#include <simdjson.h>

#include "os/buffer.hpp"

namespace device::json_walk {
namespace {

// On-Demand does not limit nesting; the walk does, as simdjson's validating parse would (a value
// inside this many open objects and arrays is refused), and so also bounds its own recursion.
constexpr int kMaxDepth = static_cast<int>(simdjson::DEFAULT_MAX_DEPTH);

constexpr std::string_view ExpectedName(Kind kind) {
  switch (kind) {
    case Kind::kText: return "string";
    case Kind::kInteger: return "integer";
    case Kind::kBoolean: return "boolean";
    case Kind::kTexts:
    case Kind::kObjects: return "array";
    case Kind::kObject: return "object";
  }
  return "?";
}

std::string_view NumberName(od::number_type type) {
  switch (type) {
    case od::number_type::signed_integer: return "integer";
    case od::number_type::floating_point_number: return "number with fraction or exponent";
    // simdjson takes an integer as unsigned only when it does not fit in int64; simdjson 3.12 names
    // one past 64 bits big_integer, which 3.0 does not have.
    default: return "integer out of range";
  }
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool ValidateObject(od::object& object, int depth, Walk& walk) {
  for (auto result : object) {
    std::string_view key;
    if (depth >= kMaxDepth) return walk.Ok(simdjson::DEPTH_ERROR);
    if (!walk.Ok(result.error())) return false;
    od::field& field = result.value_unsafe();
    if (!KeyOf(field, key, walk) || !Validate(field.value(), depth + 1, walk)) return false;
  }
  return true;
}

bool ValidateArray(od::array& array, int depth, Walk& walk) {
  for (auto result : array) {
    if (depth >= kMaxDepth) return walk.Ok(simdjson::DEPTH_ERROR);
    if (!walk.Ok(result.error()) || !Validate(result.value_unsafe(), depth + 1, walk)) return false;
  }
  return true;
}

// simdjson reports a misspelt atom only as a value of another type; a validating parse names the
// atom, and so does the walk. `first` is the atom's first byte.
bool AtomFault(char first, Walk& walk) {
  return walk.Ok(first == 't'   ? simdjson::T_ATOM_ERROR
                 : first == 'f' ? simdjson::F_ATOM_ERROR
                                : simdjson::N_ATOM_ERROR);
}

// The iterator's own depth bound. The walk refuses nesting past kMaxDepth itself, so this only has
// to lie beyond that, with room for the document level.
constexpr std::size_t kParserDepth = kMaxDepth + 2;
constexpr std::size_t kFirstCapacity = std::size_t{1} << 16;

// The parser that ParserInUse set on this thread. Neither it nor the flag below has a destructor
// to register, so a thread's first use of them allocates nothing.
constinit thread_local od::parser* t_in_use = nullptr;

// Set by the new-handler below when an allocation on this thread has failed.
constinit thread_local bool t_allocation_failed = false;

// simdjson 3.0 takes the parser's memory with `new (std::nothrow)` and does not check every block
// it asked for: a parser whose string buffer could not be had reports success, and the first text
// with an escape is then written through a null pointer. While a watch lives, an allocation that
// fails is noted, and answered as the standard answers it (bad_alloc, which the nothrow forms turn
// into a null pointer). The handler is the process's, for that time; another thread's failure only
// marks that thread.
[[noreturn]] void NoteFailedAllocation() {
  t_allocation_failed = true;
  throw std::bad_alloc();
}

class AllocationWatch {
 public:
  AllocationWatch() : previous_(std::set_new_handler(&NoteFailedAllocation)) { t_allocation_failed = false; }
  AllocationWatch(const AllocationWatch&) = delete;
  AllocationWatch& operator=(const AllocationWatch&) = delete;
  ~AllocationWatch() { std::set_new_handler(previous_); }
  // Whether an allocation on this thread has failed since the watch began.
  static bool Failed() { return t_allocation_failed; }

 private:
  std::new_handler previous_;
};

// simdjson chooses its code for the processor on first use, making its table of implementations,
// whose names are std::strings, inside functions that cannot pass a failed allocation on
// (noexcept: the process would end by std::terminate). A reserve, given back when an allocation
// fails there, lets that first use finish; a second failure is noted like any other.
constexpr std::size_t kReserveSize = std::size_t{1} << 14;
void* g_reserve = nullptr;

void GiveBackReserve() {
  if (g_reserve == nullptr) NoteFailedAllocation();
  std::free(g_reserve);
  g_reserve = nullptr;
}

std::mutex g_choosing;
bool g_chosen = false;  // under g_choosing

Result<void> ChooseImplementation() {
  const std::lock_guard lock(g_choosing);
  if (g_chosen) return {};
  g_reserve = std::malloc(kReserveSize);
  if (g_reserve == nullptr) return Fail(std::string(kErrOutOfMemory));
  const std::new_handler previous = std::set_new_handler(&GiveBackReserve);
  t_allocation_failed = false;
  try {
    // The first call makes the stand-in implementation that chooses; asking it anything chooses.
    std::ignore = simdjson::get_active_implementation()->name();
  } catch (const std::bad_alloc&) {
    t_allocation_failed = true;
  }
  std::set_new_handler(previous);
  std::free(g_reserve);
  g_reserve = nullptr;
  // Unchosen, the next parser tries again.
  if (t_allocation_failed) return Fail(std::string(kErrOutOfMemory));
  g_chosen = true;
  return {};
}

// Whether simdjson must unescape (and so check) the text, which lies in the body.
bool HasEscape(std::string_view text) { return std::memchr(text.data(), '\\', text.size()) != nullptr; }

}  // namespace

// ---- Failure texts ----

void Walk::WrongKind(Kind expected, std::string_view got) {
  path.clear();
  kind_error.assign("expected ").append(ExpectedName(expected)).append(", got ").append(got);
}

void Walk::PrefixKey(std::string_view key) {
  std::string prefix(key);
  if (!path.empty() && path.front() != '[') prefix += '.';
  path.insert(0, prefix);
}

void Walk::PrefixIndex(size_t index) {
  std::string prefix = "[";
  prefix.append(std::to_string(index)).append("]");
  if (!path.empty() && path.front() != '[') prefix += '.';
  path.insert(0, prefix);
}

template <class V>
void WrongType(Kind expected, V& value, od::json_type type, Walk& walk) {
  switch (type) {
    case od::json_type::array: return walk.WrongKind(expected, "array");
    case od::json_type::object: return walk.WrongKind(expected, "object");
    case od::json_type::string: return walk.WrongKind(expected, "string");
    case od::json_type::boolean: return walk.WrongKind(expected, "boolean");
    case od::json_type::null: return walk.WrongKind(expected, "null");
    case od::json_type::number: {
      od::number_type number{};
      if (walk.Ok(value.get_number_type().get(number))) walk.WrongKind(expected, NumberName(number));
      return;
    }
  }
  walk.WrongKind(expected, "?");
}

template void WrongType(Kind, od::value&, od::json_type, Walk&);
template void WrongType(Kind, od::document&, od::json_type, Walk&);

// ---- Scalars ----
// Strings and keys without a backslash are taken as their raw bytes, which simdjson's first pass has
// already checked (UTF-8, no bare control characters, closed). Only one with an escape is unescaped
// by simdjson, which checks the escapes and writes into the parser's string buffer: so the buffer
// stays untouched for a device's answers, where escapes are rare. Unescaping every text instead
// touches about as much memory again as the texts hold (a listing's decode peaks at 1.7 times its
// body rather than 0.9) and takes a quarter longer.

bool TextOf(od::value& value, std::string_view& text, Walk& walk) {
  // The token runs from the opening quote to the next token: the closing quote, then blanks.
  const std::string_view token = value.raw_json_token();
  size_t end = token.size();
  while (end > 1 && IsBlank(token[end - 1])) --end;
  if (end >= 2 && token[end - 1] == '"') {
    const std::string_view inner = token.substr(1, end - 2);
    if (!HasEscape(inner)) {
      // The value must still be consumed: a text left unread is skipped later as if it were a key
      // when a ":" follows it, and the skip then runs to the next closing bracket, matched or not.
      od::raw_json_string consumed;
      if (!walk.Ok(value.get_raw_json_string().get(consumed))) return false;
      text = inner;
      return true;
    }
  }
  return walk.Ok(value.get_string().get(text));
}

bool KeyOf(od::field& field, std::string_view& key, Walk& walk) {
  const char* const start = field.key().raw();
  // The key's closing quote is the last one before the colon ahead of the value.
  const char* end = field.value().raw_json_token().data() - 1;
  while (IsBlank(*end)) --end;
  --end;
  while (IsBlank(*end)) --end;
  key = std::string_view(start, static_cast<size_t>(end - start));
  if (!HasEscape(key)) return true;
  return walk.Ok(field.unescaped_key().get(key));
}

bool BooleanOf(od::value& value, bool& out, Walk& walk) {
  bool read = false;
  if (value.get_bool().get(read) != simdjson::SUCCESS) return AtomFault(value.raw_json_token().front(), walk);
  out = read;
  return true;
}

bool CheckNull(od::value& value, Walk& walk) {
  bool null = false;
  if (value.is_null().get(null) != simdjson::SUCCESS || !null) return walk.Ok(simdjson::N_ATOM_ERROR);
  return true;
}

bool IntegerOf(od::value& value, std::int64_t& out, Walk& walk) {
  od::number number;
  if (!walk.Ok(value.get_number().get(number))) return false;
  const od::number_type type = number.get_number_type();
  if (type != od::number_type::signed_integer) {
    walk.WrongKind(Kind::kInteger, NumberName(type));
    return false;
  }
  out = number.get_int64();
  return true;
}

// ---- Walking values ----

template <class V>
bool Validate(V& value, int depth, Walk& walk) {
  // The document's top-level scalar is read through the document, which checks it is the only token.
  constexpr bool kInside = std::is_same_v<V, od::value>;
  od::json_type type{};
  if (!walk.Ok(value.type().get(type))) return false;
  switch (type) {
    case od::json_type::object: {
      od::object object;
      return walk.Ok(value.get_object().get(object)) && ValidateObject(object, depth, walk);
    }
    case od::json_type::array: {
      od::array array;
      return walk.Ok(value.get_array().get(array)) && ValidateArray(array, depth, walk);
    }
    case od::json_type::string: {
      std::string_view text;
      if constexpr (kInside) return TextOf(value, text, walk);
      return walk.Ok(value.get_string().get(text));
    }
    case od::json_type::number: {
      od::number number;
      return walk.Ok(value.get_number().get(number));
    }
    case od::json_type::boolean: {
      bool boolean = false;
      std::string_view token;
      if (value.get_bool().get(boolean) == simdjson::SUCCESS) return true;
      // The type says the token starts with 't' or 'f'.
      if constexpr (kInside) {
        token = value.raw_json_token();
      } else if (!walk.Ok(value.raw_json_token().get(token))) {
        return false;
      }
      return AtomFault(token.front(), walk);
    }
    case od::json_type::null: {
      bool null = false;
      if (value.is_null().get(null) != simdjson::SUCCESS || !null) return walk.Ok(simdjson::N_ATOM_ERROR);
      return true;
    }
  }
  return walk.Ok(simdjson::TAPE_ERROR);
}

template bool Validate(od::value&, int, Walk&);
template bool Validate(od::document&, int, Walk&);

// ---- The first JSON value of a body ----

std::string_view JsonErrorText(simdjson::error_code code) {
  switch (code) {
    case simdjson::EMPTY: return "Empty: no JSON found";
    case simdjson::TAPE_ERROR:
      return "The JSON document has an improper structure: missing or superfluous commas, braces, missing keys, etc.";
    case simdjson::DEPTH_ERROR: return "The JSON document was too deep (too many nested objects and arrays)";
    case simdjson::STRING_ERROR: return "Problem while parsing a string";
    case simdjson::T_ATOM_ERROR: return "Problem while parsing an atom starting with the letter 't'";
    case simdjson::F_ATOM_ERROR: return "Problem while parsing an atom starting with the letter 'f'";
    case simdjson::N_ATOM_ERROR: return "Problem while parsing an atom starting with the letter 'n'";
    case simdjson::NUMBER_ERROR: return "Problem while parsing a number";
    case simdjson::UTF8_ERROR: return "The input is not valid UTF-8";
    case simdjson::UNESCAPED_CHARS:
      return "Within strings, some characters must be escaped, we found unescaped characters";
    case simdjson::UNCLOSED_STRING: return "A string is opened, but never closed.";
    case simdjson::INCOMPLETE_ARRAY_OR_OBJECT: return "JSON document ended early in the middle of an object or array.";
    case simdjson::MEMALLOC: return kErrOutOfMemory;
    default: return simdjson::error_message(code);
  }
}

size_t FirstValueLength(std::string_view body) {
  size_t i = 0;
  while (i < body.size() && IsBlank(body[i])) ++i;
  if (i == body.size()) return body.size();
  const char first = body[i];
  if (first != '{' && first != '[' && first != '"') {
    while (i < body.size() && !IsBlank(body[i]) && std::strchr("{}[],:\"", body[i]) == nullptr) ++i;
    return i;
  }
  std::string closers;  // the closing bracket of each open one, innermost last
  bool in_string = false;
  for (; i < body.size(); ++i) {
    const char c = body[i];
    if (in_string) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
        if (closers.empty()) return i + 1;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '{' || c == '[') {
      closers.push_back(c == '{' ? '}' : ']');
    } else if (c == '}' || c == ']') {
      if (closers.empty() || closers.back() != c) return body.size();
      closers.pop_back();
      if (closers.empty()) return i + 1;
    }
  }
  return body.size();
}

static_assert(os::kBufferPadding >= simdjson::SIMDJSON_PADDING);

simdjson::simdjson_result<od::document> Iterate(od::parser& parser, const char* data, size_t size) {
  const AllocationWatch watch;
  if (parser.capacity() < size || parser.max_depth() != kParserDepth) {
    const error_code allocated = parser.allocate(std::max(size, parser.capacity()), kParserDepth);
    if (AllocationWatch::Failed()) return simdjson::MEMALLOC;
    if (allocated != simdjson::SUCCESS) return allocated;
  }
  simdjson::simdjson_result<od::document> document = parser.iterate(data, size, size + os::kBufferPadding);
  if (AllocationWatch::Failed()) return simdjson::MEMALLOC;
  return document;
}

// ---- The parser ----

Result<Parser> Parser::Make() {
  if (Result<void> chosen = ChooseImplementation(); !chosen) return std::unexpected(chosen.error());
  Parser made;
  const AllocationWatch watch;
  if (made.parser_.allocate(kFirstCapacity, kParserDepth) != simdjson::SUCCESS || AllocationWatch::Failed()) {
    return Fail(std::string(kErrOutOfMemory));
  }
  return made;
}

ParserInUse::ParserInUse(Parser& parser) : previous_(t_in_use) { t_in_use = &parser.parser(); }

ParserInUse::~ParserInUse() { t_in_use = previous_; }

od::parser* ParserOfThisThread() { return t_in_use; }

}  // namespace device::json_walk

// The record-agnostic part of decoding device answers: one simdjson On-Demand walk over a body, driven
// by each record's table of keys.
//
// Answers are walked On-Demand, where the body lies, and not parsed into a DOM first: a DOM alone
// costs about twice the body (a listing of thousands of virtual servers runs to tens of megabytes),
// while On-Demand keeps only its index of the body's tokens beside it. On-Demand checks only what is
// read, so every value, under known keys and unknown ones, is read through simdjson: an answer that a
// validating parse refuses is refused here too, with simdjson's own text.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <simdjson.h>

#include "error.hpp"
#include "os/buffer.hpp"

namespace device::json_walk {

namespace od = simdjson::ondemand;
using simdjson::error_code;

// The JSON kind a known key must hold. Null is accepted for every kind and leaves the empty value.
enum class Kind : unsigned char { kText, kInteger, kBoolean, kTexts, kObject, kObjects };

// One walk over a body, and its failure on the way out. Either the body is not JSON (`parse_error`:
// simdjson's code, reported alone) or a known key holds another kind: each level the failure leaves
// puts its key or index in front of `path`.
struct Walk {
  error_code parse_error = simdjson::SUCCESS;
  std::string path;
  std::string kind_error;  // e.g. "expected integer, got string"

  bool Failed() const { return parse_error != simdjson::SUCCESS || !kind_error.empty(); }

  // Whether `code` is success; otherwise keeps it as the walk's failure.
  bool Ok(error_code code) {
    if (code == simdjson::SUCCESS) return true;
    parse_error = code;
    return false;
  }

  // Records a known key's value of another kind: "expected <kind>, got <got>", no path yet.
  void WrongKind(Kind expected, std::string_view got);

  // Put a key ("a" + "b" gives "a.b", "a" + "[2]" gives "a[2]") or an index in front of the path.
  void PrefixKey(std::string_view key);
  void PrefixIndex(size_t index);
};

template <class R>
struct Key {
  std::string_view name;
  Kind kind{};
  // Takes a value of the key's JSON type (known, and not null): stores it into the record or only
  // checks it. Every key has one, as On-Demand checks a value only when it is read.
  bool (*take)(R& record, od::value& value, int depth, Walk& walk);
};

// Each record's keys, the ones only checked included: specialised beside each record (decode.cpp).
template <class R>
struct Keys;

// ---- Kinds ----

// The JSON type each kind takes, by kind; whether a number is an integer is found when it is read.
inline constexpr od::json_type kTypeOf[] = {od::json_type::string, od::json_type::number, od::json_type::boolean,
                                            od::json_type::array,  od::json_type::object, od::json_type::array};

inline bool HasKind(od::json_type type, Kind kind) { return kTypeOf[static_cast<int>(kind)] == type; }

// Records a value (or the document's top-level value) of JSON type `type` where `expected`
// belongs; a number is named by its form ("integer", "number with fraction or exponent", ...).
template <class V>
void WrongType(Kind expected, V& value, od::json_type type, Walk& walk);

// Of R's keys (its table), the one named `name`; nullptr for a key R does not know. Only the keys
// as long as the name are compared: a scan of the whole table (a virtual server has 43 keys) costs
// a listing's decode about 8% more time.
template <class R>
const Key<R>* FindKey(std::string_view name) {
  static constexpr auto& kTable = Keys<R>::kTable;
  static constexpr size_t kLongest =
      std::ranges::max(kTable, {}, [](const Key<R>& key) { return key.name.size(); }).name.size();
  // The table's indexes ordered by key length; the keys of length n are at [start[n], start[n + 1]).
  struct ByLength {
    std::array<unsigned char, std::size(kTable)> index{};
    std::array<unsigned char, kLongest + 2> start{};
  };
  static constexpr ByLength kByLength = [] {
    ByLength by;
    unsigned char n = 0;
    for (size_t length = 0; length <= kLongest; ++length) {
      by.start[length] = n;
      for (size_t i = 0; i < std::size(kTable); ++i) {
        if (kTable[i].name.size() == length) by.index[n++] = static_cast<unsigned char>(i);
      }
    }
    by.start[kLongest + 1] = n;
    return by;
  }();
  if (name.size() > kLongest) return nullptr;
  for (size_t i = kByLength.start[name.size()]; i < kByLength.start[name.size() + 1]; ++i) {
    const Key<R>& key = kTable[kByLength.index[i]];
    if (key.name == name) return &key;
  }
  return nullptr;
}

// ---- Scalars ----
// Each reads one value through simdjson, which so moves past it.

bool TextOf(od::value& value, std::string_view& text, Walk& walk);
bool KeyOf(od::field& field, std::string_view& key, Walk& walk);
bool BooleanOf(od::value& value, bool& out, Walk& walk);
bool CheckNull(od::value& value, Walk& walk);
bool IntegerOf(od::value& value, std::int64_t& out, Walk& walk);

// ---- Walking values ----

// Reads a value that no record knows all the way down, so that a fault anywhere in it fails the
// walk. `V` is a value inside the document at nesting `depth`, or the document itself (depth 1),
// whose top-level scalar simdjson reads as the only token.
template <class V>
bool Validate(V& value, int depth, Walk& walk);

template <class R>
bool ReadObject(od::object& object, R& record, int depth, Walk& walk) {
  for (auto result : object) {
    std::string_view name;
    if (!walk.Ok(result.error())) return false;
    od::field& field = result.value_unsafe();
    if (!KeyOf(field, name, walk)) return false;
    od::value& value = field.value();
    const Key<R>* key = FindKey<R>(name);
    if (key == nullptr) {
      if (!Validate(value, depth + 1, walk)) return false;
      continue;
    }
    od::json_type type{};
    if (!walk.Ok(value.type().get(type))) return false;
    if (type == od::json_type::null) {
      if (!CheckNull(value, walk)) return false;
      continue;
    }
    if (!HasKind(type, key->kind)) {
      WrongType(key->kind, value, type, walk);
      walk.PrefixKey(key->name);
      return false;
    }
    if (!key->take(record, value, depth + 1, walk)) {
      walk.PrefixKey(key->name);
      return false;
    }
  }
  return true;
}

// Calls `each(item)` on every element of an array value, in order.
template <class Each>
bool ForEach(od::value& value, Walk& walk, Each each) {
  od::array array;
  if (!walk.Ok(value.get_array().get(array))) return false;
  size_t index = 0;
  for (auto result : array) {
    if (!walk.Ok(result.error())) return false;
    if (!each(result.value_unsafe())) {
      walk.PrefixIndex(index);
      return false;
    }
    ++index;
  }
  return true;
}

// Hands every text of an array of texts to `store`; a null element is an empty text.
template <class Store>
bool ReadTexts(od::value& value, Walk& walk, Store store) {
  return ForEach(value, walk, [&](od::value& item) {
    od::json_type type{};
    std::string_view text;
    if (!walk.Ok(item.type().get(type))) return false;
    if (type == od::json_type::string) {
      if (!TextOf(item, text, walk)) return false;
    } else if (type == od::json_type::null) {
      if (!CheckNull(item, walk)) return false;
    } else {
      WrongType(Kind::kText, item, type, walk);
      return false;
    }
    store(text);
    return true;
  });
}

template <class N>
bool ReadNested(od::value& value, N& record, int depth, Walk& walk) {
  od::object object;
  return walk.Ok(value.get_object().get(object)) && ReadObject(object, record, depth, walk);
}

// Reads an array of objects into `out`, or only checks it when `out` is null. A null element is an
// empty record.
template <class N>
bool ReadObjects(od::value& value, std::vector<N>* out, int depth, Walk& walk) {
  N scratch;
  if (out != nullptr) out->clear();
  return ForEach(value, walk, [&](od::value& item) {
    N& record = out != nullptr ? out->emplace_back() : scratch;
    od::json_type type{};
    if (!walk.Ok(item.type().get(type))) return false;
    if (type == od::json_type::object) return ReadNested(item, record, depth + 1, walk);
    if (type == od::json_type::null) return CheckNull(item, walk);
    WrongType(Kind::kObject, item, type, walk);
    return false;
  });
}

template <class M>
struct MemberOf;
template <class R, class T>
struct MemberOf<T R::*> {
  using Record = R;
  using Value = T;
};

template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};

template <class T>
constexpr Kind KindOf() {
  if constexpr (std::is_same_v<T, std::string>) return Kind::kText;
  else if constexpr (std::is_same_v<T, std::int64_t>) return Kind::kInteger;
  else if constexpr (std::is_same_v<T, bool>) return Kind::kBoolean;
  else if constexpr (std::is_same_v<T, std::vector<std::string>>) return Kind::kTexts;
  else if constexpr (IsVector<T>::value) return Kind::kObjects;
  else return Kind::kObject;
}

// Stores a value of the member's kind into the member; its JSON type has been checked by the caller.
template <auto Member>
bool Store(typename MemberOf<decltype(Member)>::Record& record, od::value& value, int depth, Walk& walk) {
  using T = typename MemberOf<decltype(Member)>::Value;
  T& out = record.*Member;
  if constexpr (std::is_same_v<T, std::string>) {
    std::string_view text;
    if (!TextOf(value, text, walk)) return false;
    out.assign(text);
    return true;
  } else if constexpr (std::is_same_v<T, std::int64_t>) {
    return IntegerOf(value, out, walk);
  } else if constexpr (std::is_same_v<T, bool>) {
    return BooleanOf(value, out, walk);
  } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
    out.clear();
    return ReadTexts(value, walk, [&](std::string_view text) { out.emplace_back(text); });
  } else if constexpr (IsVector<T>::value) {
    return ReadObjects(value, &out, depth, walk);
  } else {
    return ReadNested(value, out, depth, walk);
  }
}

// Checks a value of kind K and drops it.
template <class R, Kind K>
bool CheckValue(R& /*record*/, od::value& value, int /*depth*/, Walk& walk) {
  if constexpr (K == Kind::kText) {
    std::string_view text;
    return TextOf(value, text, walk);
  } else if constexpr (K == Kind::kInteger) {
    std::int64_t integer = 0;
    return IntegerOf(value, integer, walk);
  } else if constexpr (K == Kind::kBoolean) {
    bool boolean = false;
    return BooleanOf(value, boolean, walk);
  } else {
    static_assert(K == Kind::kTexts);
    return ReadTexts(value, walk, [](std::string_view) {});
  }
}

// Checks an object (or array of objects) against the keys of N and drops it.
template <class R, class N, Kind K>
bool CheckObject(R& /*record*/, od::value& value, int depth, Walk& walk) {
  if constexpr (K == Kind::kObject) {
    N scratch;
    return ReadNested(value, scratch, depth, walk);
  } else {
    return ReadObjects<N>(value, nullptr, depth, walk);
  }
}

// A key stored into `Member`; the table's kind must be the member's (a mismatch does not compile).
template <auto Member>
consteval Key<typename MemberOf<decltype(Member)>::Record> Read(std::string_view name, Kind kind) {
  if (kind != KindOf<typename MemberOf<decltype(Member)>::Value>()) throw "the kind does not fit the member";
  return {name, kind, &Store<Member>};
}

// A key only checked for its kind.
template <class R>
consteval Key<R> Check(std::string_view name, Kind kind) {
  switch (kind) {
    case Kind::kText: return {name, kind, &CheckValue<R, Kind::kText>};
    case Kind::kInteger: return {name, kind, &CheckValue<R, Kind::kInteger>};
    case Kind::kBoolean: return {name, kind, &CheckValue<R, Kind::kBoolean>};
    case Kind::kTexts: return {name, kind, &CheckValue<R, Kind::kTexts>};
    case Kind::kObject:
    case Kind::kObjects: break;
  }
  throw "an object's own keys need a table: use CheckAs";
}

// An object, or an array of objects, only checked against the keys of N.
template <class R, class N>
consteval Key<R> CheckAs(std::string_view name, Kind kind) {
  if (kind == Kind::kObject) return {name, kind, &CheckObject<R, N, Kind::kObject>};
  if (kind == Kind::kObjects) return {name, kind, &CheckObject<R, N, Kind::kObjects>};
  throw "CheckAs is for objects";
}

// ---- The first JSON value of a body ----

// The length of the body's leading part that holds its first JSON value, found by matching
// brackets outside strings. When the value never closes, or closes with the wrong bracket, the
// whole body, so the parser says why.
size_t FirstValueLength(std::string_view body);

// simdjson's words for a fault in the JSON, as simdjson 3.0 says them whichever simdjson the
// program is built with: 3.12 puts the code's name in front ("TAPE_ERROR: ...") and adds sentences.
// MEMALLOC, memory the parser could not get, is "out of memory".
std::string_view JsonErrorText(simdjson::error_code code);

// ---- The parser ----

// simdjson's On-Demand parser with its memory, kept at its largest size so that a large answer does
// not allocate again on the next one. Of its memory the parser touches only the structural index (4
// bytes per JSON token) and, for texts with a backslash, the unescaped copies. Movable, not
// copyable; one thread uses it at a time.
class Parser {
 public:
  // A parser with room for a 64 KiB answer. The process's first one also has simdjson choose its
  // code for this processor, which simdjson does once, on first use. Fails with "out of memory".
  static Result<Parser> Make();

  od::parser& parser() { return parser_; }

 private:
  Parser() = default;
  od::parser parser_;
};

// For as long as it lives, the decoding on this thread uses `parser`; without one, each body is
// decoded with a parser of its own, made for it. Scopes nest; each must end on the thread that
// began it.
class ParserInUse {
 public:
  explicit ParserInUse(Parser& parser);
  ParserInUse(const ParserInUse&) = delete;
  ParserInUse& operator=(const ParserInUse&) = delete;
  ~ParserInUse();

 private:
  od::parser* previous_;
};

// The parser that ParserInUse set on this thread; nullptr when none is in use.
od::parser* ParserOfThisThread();

// Starts a document on the `size` bytes at `data` with `parser`; they must be followed by
// os::kBufferPadding readable bytes and stay alive and unchanged while the document is read.
// simdjson::MEMALLOC when the parser needed memory that it could not get.
simdjson::simdjson_result<od::document> Iterate(od::parser& parser, const char* data, size_t size);

// Reads the value that starts the `size` bytes at `data` into `record`; the walk tells how that
// went (Failed()).
template <class R>
Walk ReadBody(od::parser& parser, const char* data, size_t size, R& record) {
  od::document document;
  Walk walk;
  od::json_type type{};
  if (!walk.Ok(Iterate(parser, data, size).get(document)) || !walk.Ok(document.type().get(type))) return walk;
  if (type != od::json_type::object) {
    WrongType(Kind::kObject, document, type, walk);
    walk.path = "top level";
    Validate(document, 1, walk);
    return walk;
  }
  od::object object;
  if (!walk.Ok(document.get_object().get(object)) || ReadObject(object, record, 1, walk)) return walk;
  if (walk.parse_error != simdjson::SUCCESS) return walk;
  // The walk stops at the first key of another kind; a fault in the JSON anywhere in the value
  // still comes first, as in a parse that checks the whole value before anything is read.
  document.rewind();
  Walk check;
  Validate(document, 1, check);
  walk.parse_error = check.parse_error;
  return walk;
}

template <class R>
Result<R> Decode(const os::Buffer& body) {
  od::parser own;  // allocates nothing unless used
  od::parser* in_use = ParserOfThisThread();
  od::parser& parser = in_use != nullptr ? *in_use : own;
  R record;
  Walk walk = ReadBody(parser, body.data(), body.size(), record);
  // On-Demand refuses a top-level object or array whose body does not end with its closing
  // bracket, and the first pass refuses faults anywhere in the body: a body whose first value is
  // followed by more is read again, cut to that value, in place.
  if (walk.parse_error != simdjson::SUCCESS) {
    const size_t length = FirstValueLength(body.view());
    if (length < body.size()) {
      record = R{};
      walk = ReadBody(parser, body.data(), length, record);
    }
  }
  if (walk.parse_error != simdjson::SUCCESS) return Fail(std::string(JsonErrorText(walk.parse_error)));
  if (walk.Failed()) return Fail(walk.path + ": " + walk.kind_error);
  return record;
}

}  // namespace device::json_walk

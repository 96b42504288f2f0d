// Strict decoding of device answers into records, table by table, over one simdjson On-Demand walk.
#include "device/decode.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <simdjson.h>

namespace device {
namespace {

namespace od = simdjson::ondemand;
using simdjson::error_code;

// The JSON kind a known key must hold. Null is accepted for every kind and leaves the empty value.
enum class Kind : unsigned char { kText, kInteger, kBoolean, kTexts, kObject, kObjects };

// One walk over a body, and its failure on the way out. Either the body is not JSON (`json`:
// simdjson's code, reported alone) or a known key holds another kind: each level the failure leaves
// puts its key or index in front of `path`.
struct Walk {
  error_code json = simdjson::SUCCESS;
  std::string path;
  std::string what;  // e.g. "expected integer, got string"

  // Texts are met in the order of the body, so one search for backslashes serves them all: the
  // first backslash at or after the last text looked at, or `end` when there is none. A text that
  // ends before it holds no escape.
  const char* searched = nullptr;   // no backslash from here
  const char* backslash = nullptr;  // up to here
  const char* end = nullptr;

  Walk(const char* begin, const char* end) : searched(begin), backslash(begin), end(end) {}

  // Whether simdjson must unescape (and so check) the text, which lies in the body.
  bool HasEscape(std::string_view text) {
    if (text.data() < searched) return std::memchr(text.data(), '\\', text.size()) != nullptr;
    if (backslash < text.data()) {
      const void* found = std::memchr(text.data(), '\\', static_cast<size_t>(end - text.data()));
      searched = text.data();
      backslash = found != nullptr ? static_cast<const char*>(found) : end;
    }
    return backslash < text.data() + text.size();
  }
};

// On-Demand does not limit nesting; the walk does, as simdjson's validating parse would (a value
// inside this many open objects and arrays is refused), and so also bounds its own recursion.
constexpr int kMaxDepth = static_cast<int>(simdjson::DEFAULT_MAX_DEPTH);

template <class R>
struct Key {
  std::string_view name;
  Kind kind;
  // Takes a value of the key's JSON type (known, and not null): stores it into the record or only
  // checks it. Every key has one, as On-Demand checks a value only when it is read.
  bool (*take)(R& record, od::value& value, int depth, Walk& walk);
};

// Each record's keys, the ones only checked included: specialised beside each record below.
template <class R>
struct Keys;

// ---- Kinds and failure texts ----

bool Json(error_code error, Walk& walk) {
  if (error == simdjson::SUCCESS) return true;
  walk.json = error;
  return false;
}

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
    // simdjson takes an integer as unsigned only when it does not fit in int64.
    case od::number_type::unsigned_integer: return "integer out of range";
    case od::number_type::floating_point_number: return "number with fraction or exponent";
  }
  return "?";
}

// The JSON type each kind takes, by kind; whether a number is an integer is found when it is read.
constexpr od::json_type kTypeOf[] = {od::json_type::string, od::json_type::number, od::json_type::boolean,
                                     od::json_type::array,  od::json_type::object, od::json_type::array};

inline bool HasKind(od::json_type type, Kind kind) { return kTypeOf[static_cast<int>(kind)] == type; }

bool Mismatch(Kind expected, std::string_view got, Walk& walk) {
  walk.path.clear();
  walk.what.assign("expected ").append(ExpectedName(expected)).append(", got ").append(got);
  return false;
}

// A value of another JSON type where `expected` belongs.
bool WrongType(Kind expected, od::value& value, od::json_type type, Walk& walk) {
  switch (type) {
    case od::json_type::array: return Mismatch(expected, "array", walk);
    case od::json_type::object: return Mismatch(expected, "object", walk);
    case od::json_type::string: return Mismatch(expected, "string", walk);
    case od::json_type::boolean: return Mismatch(expected, "boolean", walk);
    case od::json_type::null: return Mismatch(expected, "null", walk);
    case od::json_type::number: {
      od::number_type number{};
      if (!Json(value.get_number_type().get(number), walk)) return false;
      return Mismatch(expected, NumberName(number), walk);
    }
  }
  return Mismatch(expected, "?", walk);
}

// "key" + inner path: "a" "b" -> "a.b"; "a" "[2]" -> "a[2]".
bool UnderKey(std::string_view key, Walk& walk) {
  std::string path(key);
  if (!walk.path.empty() && walk.path.front() != '[') path += '.';
  walk.path.insert(0, path);
  return false;
}

bool UnderIndex(size_t index, Walk& walk) {
  std::string path = "[" + std::to_string(index) + "]";
  if (!walk.path.empty() && walk.path.front() != '[') path += '.';
  walk.path.insert(0, path);
  return false;
}

// ---- Key lookup: a small open-addressing table per record, hashed on a key's first and last eight bytes ----

template <class R>
class KeyIndex {
 public:
  KeyIndex() {
    for (const Key<R>& key : Keys<R>::kTable) {
      std::uint64_t head = 0;
      std::uint64_t tail = 0;
      std::memcpy(&head, key.name.data(), std::min<size_t>(key.name.size(), 8));
      if (key.name.size() >= 8) std::memcpy(&tail, key.name.data() + key.name.size() - 8, 8);
      size_t slot = Hash(head, tail, key.name.size());
      while (slots_[slot].key != nullptr) slot = (slot + 1) % kSlots;
      slots_[slot] = {&key, head, tail};
    }
  }

  // `name` lies in a padded buffer (a body, or the parser's strings): up to 7 bytes after it are read.
  const Key<R>* Find(std::string_view name) const {
    if (name.empty()) return nullptr;
    std::uint64_t head;
    std::uint64_t tail = 0;
    std::memcpy(&head, name.data(), 8);
    if (name.size() < 8) {
      head &= (std::uint64_t{1} << (name.size() * 8)) - 1;
    } else {
      std::memcpy(&tail, name.data() + name.size() - 8, 8);
    }
    for (size_t slot = Hash(head, tail, name.size());; slot = (slot + 1) % kSlots) {
      const Slot& known = slots_[slot];
      if (known.key == nullptr) return nullptr;
      // The two words cover a key of up to 16 bytes whole.
      if (known.head == head && known.tail == tail && known.key->name.size() == name.size() &&
          (name.size() <= 16 || std::memcmp(known.key->name.data() + 8, name.data() + 8, name.size() - 16) == 0)) {
        return known.key;
      }
    }
  }

 private:
  struct Slot {
    const Key<R>* key = nullptr;
    std::uint64_t head = 0;  // the first eight bytes, zeros after a shorter key
    std::uint64_t tail = 0;  // the last eight bytes, zeros for a shorter key
  };

  // At most a quarter full, so a miss (an unknown key) mostly ends at the first empty slot.
  static constexpr size_t kSlots = 256;
  static_assert(std::size(Keys<R>::kTable) * 4 <= kSlots);

  static size_t Hash(std::uint64_t head, std::uint64_t tail, size_t size) {
    return static_cast<size_t>(((head ^ std::rotl(tail, 29) ^ size) * 0x9E3779B97F4A7C15u) >> 56);
  }

  std::array<Slot, kSlots> slots_{};
};

// ---- Scalars ----
// Strings and keys without a backslash are taken as their raw bytes, which simdjson's first pass has
// already checked (UTF-8, no bare control characters, closed). Only one with an escape is unescaped
// by simdjson, which checks the escapes and writes into the parser's string buffer: so the buffer
// stays untouched for a device's answers, where escapes are rare.

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool TextOf(od::value& value, std::string_view& text, Walk& walk) {
  // The token runs from the opening quote to the next token: the closing quote, then blanks.
  const std::string_view token = value.raw_json_token();
  size_t end = token.size();
  while (end > 1 && IsBlank(token[end - 1])) --end;
  if (end >= 2 && token[end - 1] == '"') {
    const std::string_view inner = token.substr(1, end - 2);
    if (!walk.HasEscape(inner)) {
      text = inner;
      return true;
    }
  }
  return Json(value.get_string().get(text), walk);
}

bool KeyOf(od::field& field, std::string_view& key, Walk& walk) {
  const char* const start = field.key().raw();
  // The key's closing quote is the last one before the colon ahead of the value.
  const char* end = field.value().raw_json_token().data() - 1;
  while (IsBlank(*end)) --end;
  --end;
  while (IsBlank(*end)) --end;
  key = std::string_view(start, static_cast<size_t>(end - start));
  if (!walk.HasEscape(key)) return true;
  return Json(field.unescaped_key().get(key), walk);
}

// simdjson reports a misspelt atom only as a value of another type; a validating parse names the
// atom, and so do these.
bool BooleanOf(od::value& value, bool& out, Walk& walk) {
  bool read = false;
  if (value.get_bool().get(read) != simdjson::SUCCESS) {
    return Json(value.raw_json_token().front() == 't' ? simdjson::T_ATOM_ERROR : simdjson::F_ATOM_ERROR, walk);
  }
  out = read;
  return true;
}

bool CheckNull(od::value& value, Walk& walk) {
  bool null = false;
  if (value.is_null().get(null) != simdjson::SUCCESS || !null) return Json(simdjson::N_ATOM_ERROR, walk);
  return true;
}

// A plain integer of up to 18 digits, read straight from its token; anything else (and a malformed
// number) is left to simdjson. Device answers hold many small integers, and a full number parse
// costs several times as much.
bool SmallInteger(std::string_view token, std::int64_t& out) {
  size_t i = token.front() == '-' ? 1 : 0;
  const size_t first = i;
  std::int64_t magnitude = 0;
  while (i < token.size() && token[i] >= '0' && token[i] <= '9') {
    if (i - first == 18) return false;
    magnitude = magnitude * 10 + (token[i++] - '0');
  }
  const size_t digits = i - first;
  if (digits == 0 || (token[first] == '0' && digits > 1)) return false;
  if (i < token.size() && !IsBlank(token[i])) return false;
  out = first == 1 ? -magnitude : magnitude;
  return true;
}

bool IntegerOf(od::value& value, std::int64_t& out, Walk& walk) {
  if (SmallInteger(value.raw_json_token(), out)) return true;
  od::number number;
  if (!Json(value.get_number().get(number), walk)) return false;
  const od::number_type type = number.get_number_type();
  if (type != od::number_type::signed_integer) return Mismatch(Kind::kInteger, NumberName(type), walk);
  out = number.get_int64();
  return true;
}

// ---- Walking values ----

bool Validate(od::value& value, int depth, Walk& walk);

bool ValidateObject(od::object& object, int depth, Walk& walk) {
  for (auto result : object) {
    std::string_view key;
    if (depth >= kMaxDepth) return Json(simdjson::DEPTH_ERROR, walk);
    if (!Json(result.error(), walk)) return false;
    od::field& field = result.value_unsafe();
    if (!KeyOf(field, key, walk) || !Validate(field.value(), depth + 1, walk)) return false;
  }
  return true;
}

bool ValidateArray(od::array& array, int depth, Walk& walk) {
  for (auto result : array) {
    if (depth >= kMaxDepth) return Json(simdjson::DEPTH_ERROR, walk);
    if (!Json(result.error(), walk) || !Validate(result.value_unsafe(), depth + 1, walk)) return false;
  }
  return true;
}

// Checks a value that no record knows, all the way down: On-Demand checks only what is read, and a
// malformed answer must fail wherever the fault lies.
bool Validate(od::value& value, int depth, Walk& walk) {
  od::json_type type{};
  if (!Json(value.type().get(type), walk)) return false;
  switch (type) {
    case od::json_type::object: {
      od::object object;
      return Json(value.get_object().get(object), walk) && ValidateObject(object, depth, walk);
    }
    case od::json_type::array: {
      od::array array;
      return Json(value.get_array().get(array), walk) && ValidateArray(array, depth, walk);
    }
    case od::json_type::string: {
      std::string_view text;
      return TextOf(value, text, walk);
    }
    case od::json_type::number: {
      std::int64_t integer = 0;
      od::number number;
      return SmallInteger(value.raw_json_token(), integer) || Json(value.get_number().get(number), walk);
    }
    case od::json_type::boolean: {
      bool boolean = false;
      return BooleanOf(value, boolean, walk);
    }
    case od::json_type::null: return CheckNull(value, walk);
  }
  return Json(simdjson::TAPE_ERROR, walk);
}

template <class R>
bool ReadObject(od::object& object, R& record, int depth, Walk& walk) {
  static const KeyIndex<R> index;
  for (auto result : object) {
    std::string_view name;
    if (!Json(result.error(), walk)) return false;
    od::field& field = result.value_unsafe();
    if (!KeyOf(field, name, walk)) return false;
    od::value& value = field.value();
    const Key<R>* key = index.Find(name);
    if (key == nullptr) {
      // Most values no record knows are texts.
      std::string_view text;
      if (value.raw_json_token().front() == '"' ? !TextOf(value, text, walk) : !Validate(value, depth + 1, walk)) {
        return false;
      }
      continue;
    }
    od::json_type type{};
    if (!Json(value.type().get(type), walk)) return false;
    if (type == od::json_type::null) {
      if (!CheckNull(value, walk)) return false;
      continue;
    }
    if (!HasKind(type, key->kind)) {
      WrongType(key->kind, value, type, walk);
      return UnderKey(key->name, walk);
    }
    if (!key->take(record, value, depth + 1, walk)) return UnderKey(key->name, walk);
  }
  return true;
}

// Calls `each(item)` on every element of an array value, in order.
template <class Each>
bool ForEach(od::value& value, Walk& walk, Each each) {
  od::array array;
  if (!Json(value.get_array().get(array), walk)) return false;
  size_t index = 0;
  for (auto result : array) {
    if (!Json(result.error(), walk)) return false;
    if (!each(result.value_unsafe())) return UnderIndex(index, walk);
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
    if (!Json(item.type().get(type), walk)) return false;
    if (type == od::json_type::string) {
      if (!TextOf(item, text, walk)) return false;
    } else if (type == od::json_type::null) {
      if (!CheckNull(item, walk)) return false;
    } else {
      return WrongType(Kind::kText, item, type, walk);
    }
    store(text);
    return true;
  });
}

template <class N>
bool ReadNested(od::value& value, N& record, int depth, Walk& walk) {
  od::object object;
  return Json(value.get_object().get(object), walk) && ReadObject(object, record, depth, walk);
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
    if (!Json(item.type().get(type), walk)) return false;
    if (type == od::json_type::object) return ReadNested(item, record, depth + 1, walk);
    if (type == od::json_type::null) return CheckNull(item, walk);
    return WrongType(Kind::kObject, item, type, walk);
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
bool Into(typename MemberOf<decltype(Member)>::Record& record, od::value& value, int depth, Walk& walk) {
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
bool Checked(R&, od::value& value, int, Walk& walk) {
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
bool Discard(R&, od::value& value, int depth, Walk& walk) {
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
  return {name, kind, &Into<Member>};
}

// A key only checked for its kind.
template <class R>
consteval Key<R> Check(std::string_view name, Kind kind) {
  switch (kind) {
    case Kind::kText: return {name, kind, &Checked<R, Kind::kText>};
    case Kind::kInteger: return {name, kind, &Checked<R, Kind::kInteger>};
    case Kind::kBoolean: return {name, kind, &Checked<R, Kind::kBoolean>};
    case Kind::kTexts: return {name, kind, &Checked<R, Kind::kTexts>};
    case Kind::kObject:
    case Kind::kObjects: break;
  }
  throw "an object's own keys need a table: use CheckAs";
}

// An object, or an array of objects, only checked against the keys of N.
template <class R, class N>
consteval Key<R> CheckAs(std::string_view name, Kind kind) {
  if (kind == Kind::kObject) return {name, kind, &Discard<R, N, Kind::kObject>};
  if (kind == Kind::kObjects) return {name, kind, &Discard<R, N, Kind::kObjects>};
  throw "CheckAs is for objects";
}

constexpr Kind kText = Kind::kText;
constexpr Kind kInteger = Kind::kInteger;
constexpr Kind kBoolean = Kind::kBoolean;
constexpr Kind kTexts = Kind::kTexts;
constexpr Kind kObject = Kind::kObject;
constexpr Kind kObjects = Kind::kObjects;

// ---- The records' key tables ----

// One element of a virtual server's `persist`: checked, never read.
struct DevicePersist {};
// A virtual server's `policiesReference`: checked, never read.
struct DevicePoliciesReference {};
// A pool member's `fqdn`: checked, never read.
struct DeviceFqdn {};

template <>
struct Keys<DeviceProfile> {
  using R = DeviceProfile;
  static constexpr Key<R> kTable[] = {
      Read<&R::name>("name", kText),
      Read<&R::context>("context", kText),
  };
};

template <>
struct Keys<DeviceProfilesReference> {
  using R = DeviceProfilesReference;
  static constexpr Key<R> kTable[] = {
      Read<&R::link>("link", kText),
      Read<&R::isSubcollection>("isSubcollection", kBoolean),
      Read<&R::items>("items", kObjects),
  };
};

template <>
struct Keys<DeviceSourceAddressTranslation> {
  using R = DeviceSourceAddressTranslation;
  static constexpr Key<R> kTable[] = {
      Read<&R::type>("type", kText),
      Read<&R::pool>("pool", kText),
  };
};

template <>
struct Keys<DevicePersist> {
  using R = DevicePersist;
  static constexpr Key<R> kTable[] = {
      Check<R>("name", kText),
      Check<R>("partition", kText),
      Check<R>("tmDefault", kText),
  };
};

template <>
struct Keys<DevicePoliciesReference> {
  using R = DevicePoliciesReference;
  static constexpr Key<R> kTable[] = {
      Check<R>("isSubcollection", kBoolean),
      Check<R>("link", kText),
  };
};

template <>
struct Keys<DeviceVirtualServer> {
  using R = DeviceVirtualServer;
  static constexpr Key<R> kTable[] = {
      Read<&R::name>("name", kText),
      Read<&R::partition>("partition", kText),
      Read<&R::destination>("destination", kText),
      Read<&R::description>("description", kText),
      Read<&R::source>("source", kText),
      Read<&R::ipProtocol>("ipProtocol", kText),
      Read<&R::pool>("pool", kText),
      Read<&R::rules>("rules", kTexts),
      Read<&R::sourceAddressTranslation>("sourceAddressTranslation", kObject),
      Read<&R::profilesReference>("profilesReference", kObject),
      Check<R>("addressStatus", kText),
      Check<R>("autoLasthop", kText),
      Check<R>("cmpEnabled", kText),
      Check<R>("fallbackPersistence", kText),
      Check<R>("fullPath", kText),
      Check<R>("fwEnforcedPolicy", kText),
      Check<R>("kind", kText),
      Check<R>("mask", kText),
      Check<R>("mirror", kText),
      Check<R>("mobileAppTunnel", kText),
      Check<R>("nat64", kText),
      Check<R>("rateLimit", kText),
      Check<R>("rateLimitMode", kText),
      Check<R>("selfLink", kText),
      Check<R>("sourcePort", kText),
      Check<R>("synCookieStatus", kText),
      Check<R>("translateAddress", kText),
      Check<R>("translatePort", kText),
      Check<R>("connectionLimit", kInteger),
      Check<R>("generation", kInteger),
      Check<R>("gtmScore", kInteger),
      Check<R>("rateLimitDstMask", kInteger),
      Check<R>("rateLimitSrcMask", kInteger),
      Check<R>("vsIndex", kInteger),
      Check<R>("disabled", kBoolean),
      Check<R>("enabled", kBoolean),
      Check<R>("vlansDisabled", kBoolean),
      Check<R>("vlansEnabled", kBoolean),
      Check<R>("profiles", kTexts),
      Check<R>("securityLogProfiles", kTexts),
      Check<R>("vlans", kTexts),
      CheckAs<R, DevicePersist>("persist", kObjects),
      CheckAs<R, DevicePoliciesReference>("policiesReference", kObject),
  };
};

template <>
struct Keys<DeviceVirtualServerList> {
  using R = DeviceVirtualServerList;
  static constexpr Key<R> kTable[] = {
      Read<&R::items>("items", kObjects),
      Read<&R::kind>("kind", kText),
      Read<&R::selfLink>("selfLink", kText),
  };
};

template <>
struct Keys<DeviceFqdn> {
  using R = DeviceFqdn;
  static constexpr Key<R> kTable[] = {
      Check<R>("autopopulate", kText),
  };
};

template <>
struct Keys<DevicePoolMember> {
  using R = DevicePoolMember;
  static constexpr Key<R> kTable[] = {
      Read<&R::name>("name", kText),
      Check<R>("address", kText),
      Check<R>("ephemeral", kText),
      Check<R>("fullPath", kText),
      Check<R>("inheritProfile", kText),
      Check<R>("kind", kText),
      Check<R>("logging", kText),
      Check<R>("monitor", kText),
      Check<R>("partition", kText),
      Check<R>("rateLimit", kText),
      Check<R>("selfLink", kText),
      Check<R>("session", kText),
      Check<R>("state", kText),
      Check<R>("connectionLimit", kInteger),
      Check<R>("dynamicRatio", kInteger),
      Check<R>("generation", kInteger),
      Check<R>("priorityGroup", kInteger),
      Check<R>("ratio", kInteger),
      CheckAs<R, DeviceFqdn>("fqdn", kObject),
  };
};

template <>
struct Keys<DevicePoolMemberList> {
  using R = DevicePoolMemberList;
  static constexpr Key<R> kTable[] = {
      Read<&R::items>("items", kObjects),
      Read<&R::kind>("kind", kText),
      Read<&R::selfLink>("selfLink", kText),
  };
};

template <>
struct Keys<TransactionRecord> {
  using R = TransactionRecord;
  static constexpr Key<R> kTable[] = {
      Read<&R::transId>("transId", kInteger),
      Read<&R::state>("state", kText),
      Check<R>("validateOnly", kBoolean),
      Check<R>("executionTimeout", kInteger),
      Check<R>("selfLink", kText),
      Check<R>("timeoutSeconds", kInteger),
      Check<R>("asynExecution", kBoolean),  // sic: the device's own spelling, no c
      Check<R>("failureReason", kText),
      Check<R>("kind", kText),
  };
};

template <>
struct Keys<DeviceError> {
  using R = DeviceError;
  static constexpr Key<R> kTable[] = {
      Read<&R::code>("code", kInteger),
      Read<&R::message>("message", kText),
      Read<&R::errorStack>("errorStack", kTexts),
  };
};

// ---- The first JSON value of a body ----

// The length of the body's leading part that holds its first JSON value, found by matching
// brackets outside strings. When the value never closes, or closes with the wrong bracket, the
// whole body, so the parser says why.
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

// Checks a whole top-level value and names its kind. A top-level scalar is read through the
// document, which takes it as the only token.
bool ValidateTop(od::document& document, std::string_view& name, Walk& walk) {
  od::json_type type{};
  if (!Json(document.type().get(type), walk)) return false;
  switch (type) {
    case od::json_type::object: {
      od::object object;
      name = "object";
      return Json(document.get_object().get(object), walk) && ValidateObject(object, 1, walk);
    }
    case od::json_type::array: {
      od::array array;
      name = "array";
      return Json(document.get_array().get(array), walk) && ValidateArray(array, 1, walk);
    }
    case od::json_type::string: {
      std::string_view text;
      name = "string";
      return Json(document.get_string().get(text), walk);
    }
    case od::json_type::number: {
      od::number number;
      if (!Json(document.get_number().get(number), walk)) return false;
      name = NumberName(number.get_number_type());
      return true;
    }
    case od::json_type::boolean: {
      bool boolean = false;
      std::string_view token;
      name = "boolean";
      if (document.get_bool().get(boolean) == simdjson::SUCCESS) return true;
      if (!Json(document.raw_json_token().get(token), walk)) return false;
      return Json(token.front() == 't' ? simdjson::T_ATOM_ERROR : simdjson::F_ATOM_ERROR, walk);
    }
    case od::json_type::null: {
      bool null = false;
      name = "null";
      if (document.is_null().get(null) != simdjson::SUCCESS || !null) return Json(simdjson::N_ATOM_ERROR, walk);
      return true;
    }
  }
  return Json(simdjson::TAPE_ERROR, walk);
}

static_assert(kBodyPadding >= simdjson::SIMDJSON_PADDING);

// One parser per thread, and a padded buffer for the rare body without room after it, both kept at
// their largest size, so a large answer does not allocate again on the next call. Of its memory the
// parser touches only the structural index (4 bytes per JSON token) and, for texts with a
// backslash, the unescaped copies.
struct Parser {
  od::parser parser;
  std::unique_ptr<char[]> buffer;
  size_t capacity = 0;

  // The walk refuses nesting past kMaxDepth itself; the iterator's own depth bound only has to lie
  // beyond that, with room for the document level. Later allocations keep this bound.
  Parser() {
    // Should this fail, the next iterate allocates again, with the default bound.
    const simdjson::error_code allocated = parser.allocate(std::size_t{1} << 16, kMaxDepth + 2);
    (void)allocated;
  }

  // Starts a document on the `size` bytes at `data`, which must stay alive and unchanged while it
  // is read. `begin` is where the document's bytes lie: `data`, or the copy.
  simdjson::simdjson_result<od::document> Iterate(const char* data, size_t size, size_t room, const char*& begin) {
    begin = data;
    if (room >= size + simdjson::SIMDJSON_PADDING) return parser.iterate(data, size, room);
    if (size > capacity || buffer == nullptr) {
      capacity = size + size / 4;
      buffer.reset(new char[capacity + simdjson::SIMDJSON_PADDING]);
    }
    if (size > 0) std::memcpy(buffer.get(), data, size);
    std::memset(buffer.get() + size, 0, simdjson::SIMDJSON_PADDING);
    begin = buffer.get();
    return parser.iterate(buffer.get(), size, capacity + simdjson::SIMDJSON_PADDING);
  }
};

Parser& ThreadParser() {
  thread_local Parser parser;
  return parser;
}

// Reads the value that starts the `size` bytes at `data` into `record`.
template <class R>
bool ReadBody(const char* data, size_t size, size_t room, R& record, std::optional<Walk>& walk) {
  od::document document;
  const char* begin = nullptr;
  const error_code iterated = ThreadParser().Iterate(data, size, room, begin).get(document);
  walk.emplace(begin, begin + size);
  if (!Json(iterated, *walk)) return false;
  od::json_type type{};
  if (!Json(document.type().get(type), *walk)) return false;
  if (type == od::json_type::object) {
    od::object object;
    if (!Json(document.get_object().get(object), *walk)) return false;
    if (ReadObject(object, record, 1, *walk)) return true;
    if (walk->json != simdjson::SUCCESS) return false;
    // The walk stops at the first key of another kind; a fault in the JSON anywhere in the value
    // still comes first, as in a parse that checks the whole value before anything is read.
    document.rewind();
    Walk check(begin, begin + size);
    std::string_view name;
    if (!ValidateTop(document, name, check)) walk->json = check.json;
    return false;
  }
  std::string_view name;
  if (!ValidateTop(document, name, *walk)) return false;
  Mismatch(Kind::kObject, name, *walk);
  walk->path = "top level";
  return false;
}

template <class R>
Result<R> Decode(const Body& body) {
  R record;
  std::optional<Walk> walk;
  if (ReadBody(body.data(), body.size(), body.capacity(), record, walk)) return record;
  // On-Demand refuses a top-level object or array whose body does not end with its closing
  // bracket, and the first pass refuses faults anywhere in the body: a body whose first value is
  // followed by more is read again, cut to that value, in place.
  if (walk->json != simdjson::SUCCESS) {
    const size_t length = FirstValueLength(body.view());
    if (length < body.size()) {
      record = R{};
      if (ReadBody(body.data(), length, body.capacity(), record, walk)) return record;
    }
  }
  if (walk->json != simdjson::SUCCESS) return Fail(simdjson::error_message(walk->json));
  return Fail(walk->path + ": " + walk->what);
}

}  // namespace

Result<DeviceVirtualServerList> DecodeVirtualServerList(const Body& body) {
  return Decode<DeviceVirtualServerList>(body);
}

Result<DevicePoolMemberList> DecodePoolMemberList(const Body& body) {
  return Decode<DevicePoolMemberList>(body);
}

Result<TransactionRecord> DecodeTransactionRecord(const Body& body) { return Decode<TransactionRecord>(body); }

Result<DeviceError> DecodeDeviceError(const Body& body) { return Decode<DeviceError>(body); }

}  // namespace device

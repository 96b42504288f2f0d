// Strict decoding of device answers into records, table by table, over one simdjson On-Demand walk.
#include "device/decode.hpp"

#include <array>
#include <cstring>
#include <iterator>
#include <memory>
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

// A decode failure on its way out. Either the body is not JSON (`json`: simdjson's code, reported
// alone) or a known key holds another kind: each level the failure leaves puts its key or index in
// front of `path`.
struct Failure {
  error_code json = simdjson::SUCCESS;
  std::string path;
  std::string what;  // e.g. "expected integer, got string"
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
  bool (*take)(R& record, od::value& value, int depth, Failure& failure);
};

// Each record's keys, the ones only checked included: specialised beside each record below.
template <class R>
struct Keys;

// ---- Kinds and failure texts ----

bool Json(error_code error, Failure& failure) {
  if (error == simdjson::SUCCESS) return true;
  failure.json = error;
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

bool HasKind(od::json_type type, Kind kind) {
  switch (kind) {
    case Kind::kText: return type == od::json_type::string;
    // Whether the number is an integer is found when it is read.
    case Kind::kInteger: return type == od::json_type::number;
    case Kind::kBoolean: return type == od::json_type::boolean;
    case Kind::kTexts:
    case Kind::kObjects: return type == od::json_type::array;
    case Kind::kObject: return type == od::json_type::object;
  }
  return false;
}

bool Mismatch(Kind expected, std::string_view got, Failure& failure) {
  failure.path.clear();
  failure.what.assign("expected ").append(ExpectedName(expected)).append(", got ").append(got);
  return false;
}

// A value of another JSON type where `expected` belongs.
bool WrongType(Kind expected, od::value& value, od::json_type type, Failure& failure) {
  switch (type) {
    case od::json_type::array: return Mismatch(expected, "array", failure);
    case od::json_type::object: return Mismatch(expected, "object", failure);
    case od::json_type::string: return Mismatch(expected, "string", failure);
    case od::json_type::boolean: return Mismatch(expected, "boolean", failure);
    case od::json_type::null: return Mismatch(expected, "null", failure);
    case od::json_type::number: {
      od::number_type number{};
      if (!Json(value.get_number_type().get(number), failure)) return false;
      return Mismatch(expected, NumberName(number), failure);
    }
  }
  return Mismatch(expected, "?", failure);
}

// "key" + inner path: "a" "b" -> "a.b"; "a" "[2]" -> "a[2]".
bool UnderKey(std::string_view key, Failure& failure) {
  std::string path(key);
  if (!failure.path.empty() && failure.path.front() != '[') path += '.';
  failure.path.insert(0, path);
  return false;
}

bool UnderIndex(size_t index, Failure& failure) {
  std::string path = "[" + std::to_string(index) + "]";
  if (!failure.path.empty() && failure.path.front() != '[') path += '.';
  failure.path.insert(0, path);
  return false;
}

// ---- Key lookup: a small open-addressing table per record, hashed on length and three letters ----

template <class R>
class KeyIndex {
 public:
  KeyIndex() {
    for (const Key<R>& key : Keys<R>::kTable) {
      size_t slot = Hash(key.name);
      while (slots_[slot] != nullptr) slot = (slot + 1) % kSlots;
      slots_[slot] = &key;
    }
  }

  const Key<R>* Find(std::string_view name) const {
    if (name.empty()) return nullptr;
    for (size_t slot = Hash(name);; slot = (slot + 1) % kSlots) {
      const Key<R>* key = slots_[slot];
      if (key == nullptr) return nullptr;
      if (key->name.size() == name.size() && Same(key->name, name)) return key;
    }
  }

 private:
  // At most a quarter full, so a miss (an unknown key) mostly ends at the first empty slot.
  static constexpr size_t kSlots = 256;
  static_assert(std::size(Keys<R>::kTable) * 4 <= kSlots);

  // Keys are short: a plain loop beats a call to memcmp.
  static bool Same(std::string_view known, std::string_view name) {
    for (size_t i = 0; i < name.size(); ++i) {
      if (known[i] != name[i]) return false;
    }
    return true;
  }

  static size_t Hash(std::string_view name) {
    const auto letter = [&](size_t i) { return static_cast<size_t>(static_cast<unsigned char>(name[i])); };
    if (name.empty()) return 0;
    return (name.size() * 7 + letter(0) * 31 + letter(name.size() / 2) * 17 + letter(name.size() - 1) * 3) % kSlots;
  }

  std::array<const Key<R>*, kSlots> slots_{};
};

// ---- Scalars ----
// Strings and keys without a backslash are taken as their raw bytes, which simdjson's first pass has
// already checked (UTF-8, no bare control characters, closed). Only one with an escape is unescaped
// by simdjson, which checks the escapes and writes into the parser's string buffer: so the buffer
// stays untouched for a device's answers, where escapes are rare.

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool TextOf(od::value& value, std::string_view& text, Failure& failure) {
  // The token runs from the opening quote to the next token: the closing quote, then blanks.
  const std::string_view token = value.raw_json_token();
  size_t end = token.size();
  while (end > 1 && IsBlank(token[end - 1])) --end;
  if (end >= 2 && token[end - 1] == '"') {
    const std::string_view inner = token.substr(1, end - 2);
    if (std::memchr(inner.data(), '\\', inner.size()) == nullptr) {
      text = inner;
      return true;
    }
  }
  return Json(value.get_string().get(text), failure);
}

bool KeyOf(od::field& field, std::string_view& key, Failure& failure) {
  const char* const start = field.key().raw();
  const char* end = start;
  while (*end != '"' && *end != '\\') ++end;
  if (*end == '"') {
    key = std::string_view(start, static_cast<size_t>(end - start));
    return true;
  }
  return Json(field.unescaped_key().get(key), failure);
}

// simdjson reports a misspelt atom only as a value of another type; a validating parse names the
// atom, and so do these.
bool BooleanOf(od::value& value, bool& out, Failure& failure) {
  bool read = false;
  if (value.get_bool().get(read) != simdjson::SUCCESS) {
    return Json(value.raw_json_token().front() == 't' ? simdjson::T_ATOM_ERROR : simdjson::F_ATOM_ERROR, failure);
  }
  out = read;
  return true;
}

bool CheckNull(od::value& value, Failure& failure) {
  bool null = false;
  if (value.is_null().get(null) != simdjson::SUCCESS || !null) return Json(simdjson::N_ATOM_ERROR, failure);
  return true;
}

bool IntegerOf(od::value& value, std::int64_t& out, Failure& failure) {
  od::number number;
  if (!Json(value.get_number().get(number), failure)) return false;
  const od::number_type type = number.get_number_type();
  if (type != od::number_type::signed_integer) return Mismatch(Kind::kInteger, NumberName(type), failure);
  out = number.get_int64();
  return true;
}

// ---- Walking values ----

bool Validate(od::value& value, int depth, Failure& failure);

bool ValidateObject(od::object& object, int depth, Failure& failure) {
  for (auto result : object) {
    od::field field;
    std::string_view key;
    if (depth >= kMaxDepth) return Json(simdjson::DEPTH_ERROR, failure);
    if (!Json(std::move(result).get(field), failure) || !KeyOf(field, key, failure) ||
        !Validate(field.value(), depth + 1, failure)) {
      return false;
    }
  }
  return true;
}

bool ValidateArray(od::array& array, int depth, Failure& failure) {
  for (auto result : array) {
    od::value item;
    if (depth >= kMaxDepth) return Json(simdjson::DEPTH_ERROR, failure);
    if (!Json(std::move(result).get(item), failure) || !Validate(item, depth + 1, failure)) return false;
  }
  return true;
}

// Checks a value that no record knows, all the way down: On-Demand checks only what is read, and a
// malformed answer must fail wherever the fault lies.
bool Validate(od::value& value, int depth, Failure& failure) {
  od::json_type type{};
  if (!Json(value.type().get(type), failure)) return false;
  switch (type) {
    case od::json_type::object: {
      od::object object;
      return Json(value.get_object().get(object), failure) && ValidateObject(object, depth, failure);
    }
    case od::json_type::array: {
      od::array array;
      return Json(value.get_array().get(array), failure) && ValidateArray(array, depth, failure);
    }
    case od::json_type::string: {
      std::string_view text;
      return TextOf(value, text, failure);
    }
    case od::json_type::number: {
      od::number number;
      return Json(value.get_number().get(number), failure);
    }
    case od::json_type::boolean: {
      bool boolean = false;
      return BooleanOf(value, boolean, failure);
    }
    case od::json_type::null: return CheckNull(value, failure);
  }
  return Json(simdjson::TAPE_ERROR, failure);
}

template <class R>
bool ReadObject(od::object& object, R& record, int depth, Failure& failure) {
  static const KeyIndex<R> index;
  for (auto result : object) {
    od::field field;
    std::string_view name;
    if (!Json(std::move(result).get(field), failure) || !KeyOf(field, name, failure)) return false;
    od::value& value = field.value();
    const Key<R>* key = index.Find(name);
    if (key == nullptr) {
      if (!Validate(value, depth + 1, failure)) return false;
      continue;
    }
    od::json_type type{};
    if (!Json(value.type().get(type), failure)) return false;
    if (type == od::json_type::null) {
      if (!CheckNull(value, failure)) return false;
      continue;
    }
    if (!HasKind(type, key->kind)) {
      WrongType(key->kind, value, type, failure);
      return UnderKey(key->name, failure);
    }
    if (!key->take(record, value, depth + 1, failure)) return UnderKey(key->name, failure);
  }
  return true;
}

// Calls `each(item)` on every element of an array value, in order.
template <class Each>
bool ForEach(od::value& value, Failure& failure, Each each) {
  od::array array;
  if (!Json(value.get_array().get(array), failure)) return false;
  size_t index = 0;
  for (auto result : array) {
    od::value item;
    if (!Json(std::move(result).get(item), failure)) return false;
    if (!each(item)) return UnderIndex(index, failure);
    ++index;
  }
  return true;
}

// Hands every text of an array of texts to `store`; a null element is an empty text.
template <class Store>
bool ReadTexts(od::value& value, Failure& failure, Store store) {
  return ForEach(value, failure, [&](od::value& item) {
    od::json_type type{};
    std::string_view text;
    if (!Json(item.type().get(type), failure)) return false;
    if (type == od::json_type::string) {
      if (!TextOf(item, text, failure)) return false;
    } else if (type == od::json_type::null) {
      if (!CheckNull(item, failure)) return false;
    } else {
      return WrongType(Kind::kText, item, type, failure);
    }
    store(text);
    return true;
  });
}

template <class N>
bool ReadNested(od::value& value, N& record, int depth, Failure& failure) {
  od::object object;
  return Json(value.get_object().get(object), failure) && ReadObject(object, record, depth, failure);
}

// Reads an array of objects into `out`, or only checks it when `out` is null. A null element is an
// empty record.
template <class N>
bool ReadObjects(od::value& value, std::vector<N>* out, int depth, Failure& failure) {
  N scratch;
  if (out != nullptr) out->clear();
  return ForEach(value, failure, [&](od::value& item) {
    N& record = out != nullptr ? out->emplace_back() : scratch;
    od::json_type type{};
    if (!Json(item.type().get(type), failure)) return false;
    if (type == od::json_type::object) return ReadNested(item, record, depth + 1, failure);
    if (type == od::json_type::null) return CheckNull(item, failure);
    return WrongType(Kind::kObject, item, type, failure);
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
bool Into(typename MemberOf<decltype(Member)>::Record& record, od::value& value, int depth, Failure& failure) {
  using T = typename MemberOf<decltype(Member)>::Value;
  T& out = record.*Member;
  if constexpr (std::is_same_v<T, std::string>) {
    std::string_view text;
    if (!TextOf(value, text, failure)) return false;
    out.assign(text);
    return true;
  } else if constexpr (std::is_same_v<T, std::int64_t>) {
    return IntegerOf(value, out, failure);
  } else if constexpr (std::is_same_v<T, bool>) {
    return BooleanOf(value, out, failure);
  } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
    out.clear();
    return ReadTexts(value, failure, [&](std::string_view text) { out.emplace_back(text); });
  } else if constexpr (IsVector<T>::value) {
    return ReadObjects(value, &out, depth, failure);
  } else {
    return ReadNested(value, out, depth, failure);
  }
}

// Checks a value of kind K and drops it.
template <class R, Kind K>
bool Checked(R&, od::value& value, int, Failure& failure) {
  if constexpr (K == Kind::kText) {
    std::string_view text;
    return TextOf(value, text, failure);
  } else if constexpr (K == Kind::kInteger) {
    std::int64_t integer = 0;
    return IntegerOf(value, integer, failure);
  } else if constexpr (K == Kind::kBoolean) {
    bool boolean = false;
    return BooleanOf(value, boolean, failure);
  } else {
    static_assert(K == Kind::kTexts);
    return ReadTexts(value, failure, [](std::string_view) {});
  }
}

// Checks an object (or array of objects) against the keys of N and drops it.
template <class R, class N, Kind K>
bool Discard(R&, od::value& value, int depth, Failure& failure) {
  if constexpr (K == Kind::kObject) {
    N scratch;
    return ReadNested(value, scratch, depth, failure);
  } else {
    return ReadObjects<N>(value, nullptr, depth, failure);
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
bool ValidateTop(od::document& document, std::string_view& name, Failure& failure) {
  od::json_type type{};
  if (!Json(document.type().get(type), failure)) return false;
  switch (type) {
    case od::json_type::object: {
      od::object object;
      name = "object";
      return Json(document.get_object().get(object), failure) && ValidateObject(object, 1, failure);
    }
    case od::json_type::array: {
      od::array array;
      name = "array";
      return Json(document.get_array().get(array), failure) && ValidateArray(array, 1, failure);
    }
    case od::json_type::string: {
      std::string_view text;
      name = "string";
      return Json(document.get_string().get(text), failure);
    }
    case od::json_type::number: {
      od::number number;
      if (!Json(document.get_number().get(number), failure)) return false;
      name = NumberName(number.get_number_type());
      return true;
    }
    case od::json_type::boolean: {
      bool boolean = false;
      std::string_view token;
      name = "boolean";
      if (document.get_bool().get(boolean) == simdjson::SUCCESS) return true;
      if (!Json(document.raw_json_token().get(token), failure)) return false;
      return Json(token.front() == 't' ? simdjson::T_ATOM_ERROR : simdjson::F_ATOM_ERROR, failure);
    }
    case od::json_type::null: {
      bool null = false;
      name = "null";
      if (document.is_null().get(null) != simdjson::SUCCESS || !null) return Json(simdjson::N_ATOM_ERROR, failure);
      return true;
    }
  }
  return Json(simdjson::TAPE_ERROR, failure);
}

static_assert(kBodyPadding >= simdjson::SIMDJSON_PADDING);

// One parser per thread, and a padded buffer for the rare body without room after it, both kept at
// their largest size, so a large answer does not allocate again on the next call. The parser holds
// only the structural index of a body (a quarter of the body for a device's listings) and the
// unescaped strings with a backslash.
struct Parser {
  od::parser parser;
  std::unique_ptr<char[]> buffer;
  size_t capacity = 0;

  // The bytes from `data` on must stay alive and unchanged while the document is read.
  simdjson::simdjson_result<od::document> Iterate(const char* data, size_t size, size_t room) {
    if (room >= size + simdjson::SIMDJSON_PADDING) return parser.iterate(data, size, room);
    if (size > capacity || buffer == nullptr) {
      capacity = size + size / 4;
      buffer.reset(new char[capacity + simdjson::SIMDJSON_PADDING]);
    }
    if (size > 0) std::memcpy(buffer.get(), data, size);
    std::memset(buffer.get() + size, 0, simdjson::SIMDJSON_PADDING);
    return parser.iterate(buffer.get(), size, capacity + simdjson::SIMDJSON_PADDING);
  }
};

Parser& ThreadParser() {
  thread_local Parser parser;
  return parser;
}

// Reads the value that starts the `size` bytes at `data` into `record`.
template <class R>
bool Walk(const char* data, size_t size, size_t room, R& record, Failure& failure) {
  od::document document;
  if (!Json(ThreadParser().Iterate(data, size, room).get(document), failure)) return false;
  od::json_type type{};
  if (!Json(document.type().get(type), failure)) return false;
  if (type == od::json_type::object) {
    od::object object;
    if (!Json(document.get_object().get(object), failure)) return false;
    if (ReadObject(object, record, 1, failure)) return true;
    if (failure.json != simdjson::SUCCESS) return false;
    // The walk stops at the first key of another kind; a fault in the JSON anywhere in the value
    // still comes first, as in a parse that checks the whole value before anything is read.
    document.rewind();
    Failure fault;
    std::string_view name;
    if (!ValidateTop(document, name, fault)) failure = std::move(fault);
    return false;
  }
  std::string_view name;
  if (!ValidateTop(document, name, failure)) return false;
  Mismatch(Kind::kObject, name, failure);
  failure.path = "top level";
  return false;
}

template <class R>
Result<R> Decode(const Body& body) {
  R record;
  Failure failure;
  if (Walk(body.data(), body.size(), body.capacity(), record, failure)) return record;
  // On-Demand refuses a top-level object or array whose body does not end with its closing
  // bracket, and the first pass refuses faults anywhere in the body: a body whose first value is
  // followed by more is read again, cut to that value, in place.
  if (failure.json != simdjson::SUCCESS) {
    const size_t length = FirstValueLength(body.view());
    if (length < body.size()) {
      record = R{};
      failure = Failure{};
      if (Walk(body.data(), length, body.capacity(), record, failure)) return record;
    }
  }
  if (failure.json != simdjson::SUCCESS) return Fail(simdjson::error_message(failure.json));
  return Fail(failure.path + ": " + failure.what);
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

// Strict decoding of device answers into records, table by table, over one simdjson DOM walk.
#include "device/decode.hpp"

#include <array>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include <simdjson.h>

namespace device {
namespace {

namespace dom = simdjson::dom;

// The JSON kind a known key must hold. Null is accepted for every kind and leaves the empty value.
enum class Kind : unsigned char { kText, kInteger, kBoolean, kTexts, kObject, kObjects };

// A decode failure on its way out: each level it leaves puts its key or index in front of `path`.
struct Failure {
  std::string path;
  std::string what;  // e.g. "expected integer, got string"
};

template <class R>
struct Key {
  std::string_view name;
  Kind kind;
  // Stores a value already known to be of `kind`. Null for text, integer, boolean and list-of-text
  // keys that are only checked; objects always have one, as their own keys are checked too.
  bool (*store)(R& record, dom::element value, Failure& failure) = nullptr;
};

// Each record's keys, the ones only checked included: specialised beside each record below.
template <class R>
struct Keys;

// ---- Kinds and failure texts ----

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

std::string_view GotName(dom::element_type type) {
  switch (type) {
    case dom::element_type::ARRAY: return "array";
    case dom::element_type::OBJECT: return "object";
    case dom::element_type::INT64: return "integer";
    // simdjson keeps an integer as UINT64 only when it does not fit in int64.
    case dom::element_type::UINT64: return "integer out of range";
    case dom::element_type::DOUBLE: return "number with fraction or exponent";
    case dom::element_type::STRING: return "string";
    case dom::element_type::BOOL: return "boolean";
    case dom::element_type::NULL_VALUE: return "null";
  }
  return "?";
}

bool HasKind(dom::element_type type, Kind kind) {
  switch (kind) {
    case Kind::kText: return type == dom::element_type::STRING;
    case Kind::kInteger: return type == dom::element_type::INT64;
    case Kind::kBoolean: return type == dom::element_type::BOOL;
    case Kind::kTexts:
    case Kind::kObjects: return type == dom::element_type::ARRAY;
    case Kind::kObject: return type == dom::element_type::OBJECT;
  }
  return false;
}

bool Mismatch(Kind expected, dom::element_type got, Failure& failure) {
  failure.path.clear();
  failure.what.assign("expected ").append(ExpectedName(expected)).append(", got ").append(GotName(got));
  return false;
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

// ---- Walking values ----

// Checks every element of an array of texts; null elements count as empty texts.
bool CheckTexts(dom::array array, Failure& failure) {
  size_t index = 0;
  for (dom::element item : array) {
    const dom::element_type type = item.type();
    if (type != dom::element_type::STRING && type != dom::element_type::NULL_VALUE) {
      Mismatch(Kind::kText, type, failure);
      return UnderIndex(index, failure);
    }
    ++index;
  }
  return true;
}

template <class R>
bool ReadObject(dom::object object, R& record, Failure& failure) {
  static const KeyIndex<R> index;
  for (dom::key_value_pair field : object) {
    const Key<R>* key = index.Find(field.key);
    if (key == nullptr) continue;
    const dom::element_type type = field.value.type();
    if (type == dom::element_type::NULL_VALUE) continue;
    if (!HasKind(type, key->kind)) {
      Mismatch(key->kind, type, failure);
      return UnderKey(key->name, failure);
    }
    const bool ok = key->store != nullptr ? key->store(record, field.value, failure)
                    : key->kind == Kind::kTexts ? CheckTexts(field.value.get_array().value_unsafe(), failure)
                                                : true;
    if (!ok) return UnderKey(key->name, failure);
  }
  return true;
}

// Reads an array of objects into `out`, or only checks it when `out` is null.
template <class N>
bool ReadObjects(dom::array array, std::vector<N>* out, Failure& failure) {
  N scratch;
  if (out != nullptr) {
    out->clear();
    out->reserve(array.size());
  }
  size_t index = 0;
  for (dom::element item : array) {
    N& record = out != nullptr ? out->emplace_back() : scratch;
    const dom::element_type type = item.type();
    if (type == dom::element_type::OBJECT) {
      if (!ReadObject(item.get_object().value_unsafe(), record, failure)) return UnderIndex(index, failure);
    } else if (type != dom::element_type::NULL_VALUE) {
      Mismatch(Kind::kObject, type, failure);
      return UnderIndex(index, failure);
    }
    ++index;
  }
  return true;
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

// Stores a value of the member's kind into the member; the kind has been checked by the caller.
template <auto Member>
bool Into(typename MemberOf<decltype(Member)>::Record& record, dom::element value, Failure& failure) {
  using T = typename MemberOf<decltype(Member)>::Value;
  T& out = record.*Member;
  if constexpr (std::is_same_v<T, std::string>) {
    out.assign(value.get_string().value_unsafe());
  } else if constexpr (std::is_same_v<T, std::int64_t>) {
    out = value.get_int64().value_unsafe();
  } else if constexpr (std::is_same_v<T, bool>) {
    out = value.get_bool().value_unsafe();
  } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
    const dom::array array = value.get_array().value_unsafe();
    out.clear();
    out.reserve(array.size());
    size_t index = 0;
    for (dom::element item : array) {
      std::string_view text;
      const dom::element_type type = item.type();
      if (type == dom::element_type::STRING) {
        text = item.get_string().value_unsafe();
      } else if (type != dom::element_type::NULL_VALUE) {
        Mismatch(Kind::kText, type, failure);
        return UnderIndex(index, failure);
      }
      out.emplace_back(text);
      ++index;
    }
  } else if constexpr (IsVector<T>::value) {
    return ReadObjects(value.get_array().value_unsafe(), &out, failure);
  } else {
    return ReadObject(value.get_object().value_unsafe(), out, failure);
  }
  return true;
}

// Checks an object (or array of objects) against the keys of N and drops it.
template <class R, class N>
bool Discard(R&, dom::element value, Failure& failure) {
  if (value.type() == dom::element_type::OBJECT) {
    N scratch;
    return ReadObject(value.get_object().value_unsafe(), scratch, failure);
  }
  return ReadObjects<N>(value.get_array().value_unsafe(), nullptr, failure);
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
  if (kind == Kind::kObject || kind == Kind::kObjects) throw "an object's own keys need a table: use CheckAs";
  return {name, kind, nullptr};
}

// An object, or an array of objects, only checked against the keys of N.
template <class R, class N>
consteval Key<R> CheckAs(std::string_view name, Kind kind) {
  if (kind != Kind::kObject && kind != Kind::kObjects) throw "CheckAs is for objects";
  return {name, kind, &Discard<R, N>};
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

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The length of the body's leading part that holds its first JSON value, found by matching
// brackets outside strings. When the value never closes, the whole body, so the parser says why.
size_t FirstValueLength(std::string_view body) {
  size_t i = 0;
  while (i < body.size() && IsBlank(body[i])) ++i;
  if (i == body.size()) return body.size();
  const char first = body[i];
  if (first != '{' && first != '[' && first != '"') {
    while (i < body.size() && !IsBlank(body[i]) && std::strchr("{}[],:\"", body[i]) == nullptr) ++i;
    return i;
  }
  int depth = 0;
  bool in_string = false;
  for (; i < body.size(); ++i) {
    const char c = body[i];
    if (in_string) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
        if (depth == 0) return i + 1;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '{' || c == '[') {
      ++depth;
    } else if (c == '}' || c == ']') {
      if (--depth == 0) return i + 1;
    }
  }
  return body.size();
}

static_assert(kBodyPadding >= simdjson::SIMDJSON_PADDING);

// One parser per thread, and a padded buffer for the rare text that must be copied, both kept at
// their largest size, so a large answer does not allocate again on the next call.
struct Parser {
  dom::parser parser;
  std::unique_ptr<char[]> buffer;
  size_t capacity = 0;

  simdjson::simdjson_result<dom::element> Parse(const Body& body) {
    return parser.parse(body.data(), body.size(), body.capacity() < body.size() + simdjson::SIMDJSON_PADDING);
  }

  simdjson::simdjson_result<dom::element> Parse(std::string_view json) {
    if (json.size() > capacity) {
      capacity = json.size() + json.size() / 4;
      buffer.reset(new char[capacity + simdjson::SIMDJSON_PADDING]);
    }
    std::memcpy(buffer.get(), json.data(), json.size());
    std::memset(buffer.get() + json.size(), 0, simdjson::SIMDJSON_PADDING);
    return parser.parse(buffer.get(), json.size(), false);
  }
};

Parser& ThreadParser() {
  thread_local Parser parser;
  return parser;
}

template <class R>
Result<R> Decode(const Body& body) {
  Parser& parser = ThreadParser();
  dom::element root;
  // Most answers are exactly one value; only a body that fails whole is cut to its first value.
  simdjson::error_code error = parser.Parse(body).get(root);
  if (error) {
    const size_t length = FirstValueLength(body.view());
    if (length < body.size()) error = parser.Parse(body.view().substr(0, length)).get(root);
  }
  if (error) return Fail(simdjson::error_message(error));
  R record;
  Failure failure;
  if (root.type() != dom::element_type::OBJECT) {
    Mismatch(Kind::kObject, root.type(), failure);
    return Fail("top level: " + failure.what);
  }
  if (!ReadObject(root.get_object().value_unsafe(), record, failure)) return Fail(failure.path + ": " + failure.what);
  return record;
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

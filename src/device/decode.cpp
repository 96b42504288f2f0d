// Strict decoding of device answers into records: each record's keys, as one table beside it.
#include "device/decode.hpp"

#include "device/json_walk.hpp"

namespace device {

// ---- The records' key tables ----

namespace {

// One element of a virtual server's `persist`: checked, never read.
struct Persist {};
// A virtual server's `policiesReference`: checked, never read.
struct PoliciesReference {};
// A pool member's `fqdn`: checked, never read.
struct Fqdn {};

}  // namespace

namespace json_walk {

using enum Kind;

// Only the kinds of these two keys are checked. Another key of the object is read through, so it
// may hold a value of any kind and fails the answer only when its JSON is malformed.
template <>
struct Keys<Profile> {
  using R = Profile;
  static constexpr Key<R> kTable[] = {
      Read<&R::name>("name", kText),
      Read<&R::context>("context", kText),
  };
};

template <>
struct Keys<ProfilesReference> {
  using R = ProfilesReference;
  // `items` must hold objects, so "items": 5 fails the whole answer, while a missing or null
  // `items` leaves the field empty and passes.
  static constexpr Key<R> kTable[] = {
      Read<&R::link>("link", kText),
      Read<&R::isSubcollection>("isSubcollection", kBoolean),
      Read<&R::items>("items", kObjects),
  };
};

// An object with "pool": null and one without the key give the same record, with `pool` left
// empty; code that reads the record cannot tell them apart.
template <>
struct Keys<SourceAddressTranslation> {
  using R = SourceAddressTranslation;
  static constexpr Key<R> kTable[] = {
      Read<&R::type>("type", kText),
      Read<&R::pool>("pool", kText),
  };
};

// Persist has no fields, so its entries can only be Check, which needs just the record type; Read
// needs a member to store into. The table gives CheckAs in the virtual server's table the keys to
// check in the elements of `persist`.
template <>
struct Keys<Persist> {
  using R = Persist;
  static constexpr Key<R> kTable[] = {
      Check<R>("name", kText),
      Check<R>("partition", kText),
      Check<R>("tmDefault", kText),
  };
};

// Unlike the table of ProfilesReference, this one does not list `items`, so policies under that
// key are read through without a check of their kinds.
template <>
struct Keys<PoliciesReference> {
  using R = PoliciesReference;
  static constexpr Key<R> kTable[] = {
      Check<R>("isSubcollection", kBoolean),
      Check<R>("link", kText),
  };
};

// The kept keys come first, then those only checked, grouped by kind. Removing a Check line is not
// neutral: the key becomes an unknown one and a value of the wrong kind no longer fails the
// answer. Turning Check into Read needs a field in the record to store into.
template <>
struct Keys<VirtualServer> {
  using R = VirtualServer;
  // Flags come in two forms that must not be mixed up: `enabled` and `vlansEnabled` are JSON
  // booleans, `mirror` and `cmpEnabled` are strings. So "enabled": true passes, but "mirror": true
  // fails the whole listing.
  static constexpr Key<R> kTable[] = {
      Read<&R::name>("name", kText),
      Read<&R::partition>("partition", kText),
      Read<&R::subPath>("subPath", kText),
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
      CheckAs<R, Persist>("persist", kObjects),
      CheckAs<R, PoliciesReference>("policiesReference", kObject),
  };
};

// An answer without `items` decodes without error to an empty list. `kind` and `selfLink` are kept
// beside it and are all the record has to tell an empty listing from some other object.
template <>
struct Keys<VirtualServerList> {
  using R = VirtualServerList;
  static constexpr Key<R> kTable[] = {
      Read<&R::items>("items", kObjects),
      Read<&R::kind>("kind", kText),
      Read<&R::selfLink>("selfLink", kText),
  };
};

template <>
struct Keys<Fqdn> {
  using R = Fqdn;
  static constexpr Key<R> kTable[] = {
      Check<R>("autopopulate", kText),
  };
};

// Only `name` reaches the record; `address`, `state`, `session` and the rest are checked and
// dropped, so code that wants one needs a new field and a Read entry here.
template <>
struct Keys<PoolMember> {
  using R = PoolMember;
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
      CheckAs<R, Fqdn>("fqdn", kObject),
  };
};

// One member with a value of the wrong kind fails the whole list; the members before it are not
// returned.
template <>
struct Keys<PoolMemberList> {
  using R = PoolMemberList;
  static constexpr Key<R> kTable[] = {
      Read<&R::items>("items", kObjects),
      Read<&R::kind>("kind", kText),
      Read<&R::selfLink>("selfLink", kText),
  };
};

// `transId` must be a JSON integer: 17 passes, "17" in quotes fails. A missing `transId` is no
// error here and leaves the field at its empty value.
template <>
struct Keys<TransactionRecord> {
  using R = TransactionRecord;
  static constexpr Key<R> kTable[] = {
      Read<&R::transId>("transId", kInteger), Read<&R::state>("state", kText), Check<R>("validateOnly", kBoolean),
      Check<R>("executionTimeout", kInteger), Check<R>("selfLink", kText),     Check<R>("timeoutSeconds", kInteger),
      Check<R>("asynExecution", kBoolean),  // sic; devices send asyncExecution, an unknown key here
      Check<R>("failureReason", kText),       Check<R>("kind", kText),
  };
};

// An error body is held to the same strictness: "code": "404" fails the decoding, and the caller
// then gets the decoder's error instead of the device's `message`.
template <>
struct Keys<ErrorRecord> {
  using R = ErrorRecord;
  static constexpr Key<R> kTable[] = {
      Read<&R::code>("code", kInteger),
      Read<&R::message>("message", kText),
      Read<&R::errorStack>("errorStack", kTexts),
  };
};

}  // namespace json_walk

// The record type alone selects the key table. These functions stand below the tables because a
// specialization of Keys must be declared before the first use that would instantiate it, so the
// table of a new record belongs above them.
Result<VirtualServerList> DecodeVirtualServerList(const os::Buffer& body) {
  return json_walk::Decode<VirtualServerList>(body);
}

Result<PoolMemberList> DecodePoolMemberList(const os::Buffer& body) { return json_walk::Decode<PoolMemberList>(body); }

Result<TransactionRecord> DecodeTransactionRecord(const os::Buffer& body) {
  return json_walk::Decode<TransactionRecord>(body);
}

Result<ErrorRecord> DecodeErrorRecord(const os::Buffer& body) { return json_walk::Decode<ErrorRecord>(body); }

}  // namespace device

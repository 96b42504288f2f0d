// Strict decoding of device answers into records: each record's keys, as one table beside it.
#include "device/decode.hpp"

#include "device/json_walk.hpp"

namespace device {

// ---- The records' key tables ----

namespace {

// One element of a virtual server's `persist`: checked, never read.
struct DevicePersist {};
// A virtual server's `policiesReference`: checked, never read.
struct DevicePoliciesReference {};
// A pool member's `fqdn`: checked, never read.
struct DeviceFqdn {};

}  // namespace

namespace json_walk {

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

}  // namespace json_walk

Result<DeviceVirtualServerList> DecodeVirtualServerList(const Body& body) {
  return json_walk::Decode<DeviceVirtualServerList>(body);
}

Result<DevicePoolMemberList> DecodePoolMemberList(const Body& body) {
  return json_walk::Decode<DevicePoolMemberList>(body);
}

Result<TransactionRecord> DecodeTransactionRecord(const Body& body) {
  return json_walk::Decode<TransactionRecord>(body);
}

Result<DeviceError> DecodeDeviceError(const Body& body) { return json_walk::Decode<DeviceError>(body); }

}  // namespace device

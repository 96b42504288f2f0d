// Strict decoding of device answers: only the first JSON value of a body is read; keys a record
// does not know are ignored; a missing key or null leaves the empty value; a known key holding a
// value of another JSON kind fails the whole answer with a text naming the key path and the kind
// expected, e.g. "items[3].connectionLimit: expected integer, got string".
#pragma once

#include <string_view>

#include "device/body.hpp"
#include "device/records.hpp"
#include "error.hpp"

namespace device {

// A Body is decoded where it lies; a text is copied into one first.
Result<DeviceVirtualServerList> DecodeVirtualServerList(const Body& body);
Result<DevicePoolMemberList> DecodePoolMemberList(const Body& body);
Result<TransactionRecord> DecodeTransactionRecord(const Body& body);
Result<DeviceError> DecodeDeviceError(const Body& body);

inline Result<DeviceVirtualServerList> DecodeVirtualServerList(std::string_view text) {
  return DecodeVirtualServerList(Body(text));
}
inline Result<DevicePoolMemberList> DecodePoolMemberList(std::string_view text) { return DecodePoolMemberList(Body(text)); }
inline Result<TransactionRecord> DecodeTransactionRecord(std::string_view text) {
  return DecodeTransactionRecord(Body(text));
}
inline Result<DeviceError> DecodeDeviceError(std::string_view text) { return DecodeDeviceError(Body(text)); }

}  // namespace device

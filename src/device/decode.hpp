// Strict decoding of device answers: only the first JSON value of a body is read; keys a record
// does not know are ignored; a missing key or null leaves the empty value; a known key holding a
// value of another JSON kind fails the whole answer with a text naming the key path and the kind
// expected, e.g. "items[3].connectionLimit: expected integer, got string".
#pragma once

#include <string_view>

#include "device/records.hpp"
#include "error.hpp"

namespace device {

Result<DeviceVirtualServerList> DecodeVirtualServerList(std::string_view body);
Result<DevicePoolMemberList> DecodePoolMemberList(std::string_view body);
Result<TransactionRecord> DecodeTransactionRecord(std::string_view body);
Result<DeviceError> DecodeDeviceError(std::string_view body);

}  // namespace device

// Strict decoding of device answers: only the first JSON value of a body is read; keys a record
// does not know are read through, so malformed JSON under them fails too, but not kept; a missing
// key or null leaves the empty value; a known key holding a value of another JSON kind fails the
// whole answer with a text naming the key path and the kind expected, e.g.
// "items[3].connectionLimit: expected integer, got string". The body is decoded where it lies.
#pragma once

#include "device/records.hpp"
#include "error.hpp"
#include "os/buffer.hpp"

namespace device {

Result<VirtualServerList> DecodeVirtualServerList(const os::Buffer& body);
Result<PoolMemberList> DecodePoolMemberList(const os::Buffer& body);
Result<TransactionRecord> DecodeTransactionRecord(const os::Buffer& body);
Result<ErrorRecord> DecodeErrorRecord(const os::Buffer& body);

}  // namespace device

// The export run: the device client from the settings, the transaction, and the two passes.
#pragma once

#include "device/device_client.hpp"
#include "error.hpp"
#include "ltm/virtual_server.hpp"

namespace ltm {

// The client of the device named by the settings host, user and password. Sends nothing and
// cannot fail.
device::DeviceClient NewF5Client();

// Opens one transaction with `client` and runs the inventory pass and then the profiles column
// pass through it, on the workbook path `file`. An operation of the row record, which it takes
// by value and hands on; its fields bring nothing in. Every failure ends the process with a
// fatal report, so the result is always empty. The transaction is never committed or deleted.
Result<void> Exec(VirtualServer record, const device::DeviceClient& client);

}  // namespace ltm

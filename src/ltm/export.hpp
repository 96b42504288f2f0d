// The program's road from the command line to the exit status: start-up, the device client from
// the settings, the transaction, and the two passes.
#pragma once

#include "device/device_client.hpp"
#include "error.hpp"
#include "ltm/virtual_server.hpp"

namespace ltm {

// Start-up (options, start-up workbook task), then the export on the client from NewF5Client.
// Every failure on the way ends the process with a fatal report; a run that reaches its end
// returns the exit status 0.
int Main(int argc, char** argv);

// The client of the device named by the settings host, user and password. Sends nothing and
// cannot fail.
device::DeviceClient NewF5Client();

// Opens one transaction with `client` and runs the inventory pass and then the profiles column
// pass through it, on the workbook path `file`. Every failure ends the process with a fatal
// report, so the result is always empty. The transaction is never committed or deleted.
// The record brings nothing in and is kept on purpose: in the system's interface Exec is an
// operation of the row record, called on an empty one, and other tools call it so.
Result<void> Exec(VirtualServer record, const device::DeviceClient& client);

}  // namespace ltm

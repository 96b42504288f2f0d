// The program's road from the command line to the exit status: start-up, the device client from
// the settings, the transaction, and the two passes.
#pragma once

#include "device/device_client.hpp"
#include "error.hpp"

namespace ltm {

// Start-up (options, start-up workbook task), then the export on the client from NewF5Client.
// Every failure on the way ends the process with a fatal report; a run that reaches its end
// returns the exit status 0.
int Main(int argc, char** argv);

// The client of the device named by the settings host, user and password. Sends nothing and
// cannot fail.
device::DeviceClient NewF5Client();

// Opens one transaction with `client` and runs the inventory pass and then the profiles column
// pass through it, on the workbook path `file`. The first failure, which ends the run. The
// transaction is never committed or deleted.
Result<void> Exec(const device::DeviceClient& client);

}  // namespace ltm

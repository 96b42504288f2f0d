// The program's road from the command line to the exit status: start-up, the device client from
// the settings, the transaction, and the two passes.
#pragma once

#include <string>

#include "device/device_client.hpp"
#include "error.hpp"
#include "ltm/settings.hpp"

namespace ltm {

// The whole run: the command line, the start-up workbook, then the export on the client
// from MakeDeviceClient. Returns the exit status of a run that reaches its end (0) or stops at
// the command line (0 for help, 2 for an error); any other failure, an allocation's included, ends
// the process with the fatal report (status 1). First of all, a closed standard descriptor is
// opened on /dev/null (status 1, silently, when that fails), then the signals are set up
// (SetUpSignals).
int Main(int argc, char** argv);

// The client of the device named by the settings' host, user and password. Sends nothing and
// cannot fail.
device::DeviceClient MakeDeviceClient(const Settings& settings);

// Opens one transaction with `client` and runs the inventory pass and then the profiles column
// pass through it, on the workbook path `path`. The first failure, which ends the run. The
// transaction is never committed or deleted.
Result<void> RunExport(const device::DeviceClient& client, const std::string& path);

}  // namespace ltm

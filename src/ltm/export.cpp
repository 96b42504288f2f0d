// The whole road of one run, from the command line to the exit status.
#include "ltm/export.hpp"

#include "device/ltm_handle.hpp"
#include "device/transaction.hpp"
#include "ltm/fatal_report.hpp"
#include "ltm/inventory_pass.hpp"
#include "ltm/profiles_pass.hpp"
#include "ltm/settings.hpp"
#include "ltm/startup.hpp"

namespace ltm {

int Main(int argc, char** argv) {
  Startup(argc, argv);  // ends the process for help and command-line errors
  const device::DeviceClient client = NewF5Client();
  (void)Exec(VirtualServer{}, client);
  return 0;
}

device::DeviceClient NewF5Client() { return device::DeviceClient("https://" + host, user, password); }

Result<void> Exec(VirtualServer record, const device::DeviceClient& client) {
  Result<device::DeviceClient> tx = device::BeginTransaction(client);
  if (!tx) FatalReport(tx.error());
  const device::LtmHandle ltmclient(std::move(*tx));

  if (Result<void> written = WriteVirtualServerToXlsx(std::move(record), file, ltmclient); !written) {
    FatalReport(written.error());
  }
  if (Result<void> written = WriteProfiesToXlsx(file, ltmclient); !written) FatalReport(written.error());
  return {};
}

}  // namespace ltm

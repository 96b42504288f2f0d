// The whole road of one run, from the command line to the exit status.
#include "ltm/export.hpp"

#include <csignal>

#include "device/ltm_handle.hpp"
#include "device/transaction.hpp"
#include "ltm/fatal_report.hpp"
#include "ltm/inventory_pass.hpp"
#include "ltm/profiles_pass.hpp"
#include "ltm/settings.hpp"
#include "ltm/startup.hpp"

namespace ltm {

int Main(int argc, char** argv) {
  // A closed pipe on standard output or error fails that write (EPIPE) instead of ending the run.
  std::signal(SIGPIPE, SIG_IGN);
  Startup(argc, argv);  // ends the process for help and command-line errors
  const device::DeviceClient client = NewF5Client();
  if (Result<void> exported = Exec(client); !exported) FatalReport(exported.error());
  return 0;
}

device::DeviceClient NewF5Client() { return device::DeviceClient("https://" + host, user, password); }

Result<void> Exec(const device::DeviceClient& client) {
  Result<device::DeviceClient> tx = device::BeginTransaction(client);
  if (!tx) return std::unexpected(tx.error());
  const device::LtmHandle ltmclient(std::move(*tx));

  Result<workbook::SavedFile> inventory = WriteVirtualServerToXlsx(file, ltmclient);
  if (!inventory) return std::unexpected(inventory.error());
  return WriteProfiesToXlsx(*inventory, file, ltmclient);
}

}  // namespace ltm

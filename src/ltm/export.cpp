// The whole road of one run, from the command line to the exit status.
#include "ltm/export.hpp"

#include <csignal>
#include <optional>

#include "device/ltm_handle.hpp"
#include "device/transaction.hpp"
#include "ltm/fatal_report.hpp"
#include "ltm/inventory_pass.hpp"
#include "ltm/profiles_pass.hpp"
#include "ltm/progress_line.hpp"
#include "ltm/settings.hpp"
#include "ltm/startup.hpp"
#include "ltm/startup_workbook.hpp"

namespace ltm {

int Main(int argc, char** argv) {
  // A closed pipe on standard output or error fails that write (EPIPE) instead of ending the run.
  static_cast<void>(std::signal(SIGPIPE, SIG_IGN));  // fails only for a number that is not a signal's
  if (const std::optional<int> status = ParseCommandLine(argc, argv)) return *status;
  StartProgressLine();
  if (Result<void> started = StartStartupWorkbook(); !started) FatalReport(started.error());
  const device::DeviceClient client = MakeDeviceClient();
  if (Result<void> exported = RunExport(client); !exported) FatalReport(exported.error());
  EndProgressLine();
  return 0;
}

device::DeviceClient MakeDeviceClient() { return {"https://" + host, user, password}; }

Result<void> RunExport(const device::DeviceClient& client) {
  ShowProgress(Stage::kTransaction);
  Result<device::DeviceClient> transaction = device::BeginTransaction(client);
  if (!transaction) return std::unexpected(transaction.error());
  const device::LtmHandle handle(std::move(*transaction));

  ShowProgress(Stage::kVirtualServers);
  Result<workbook::SavedFile> inventory = WriteInventory(file, handle);
  if (!inventory) return std::unexpected(inventory.error());
  ShowProgress(Stage::kProfiles);
  return WriteProfilesColumn(*inventory, file, handle);
}

}  // namespace ltm

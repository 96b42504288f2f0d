// The whole road of one run, from the command line to the exit status.
#include "ltm/export.hpp"

#include <exception>
#include <new>
#include <stdexcept>
#include <utility>
#include <variant>
#include <vector>

#include <unistd.h>

#include "device/ltm_handle.hpp"
#include "device/transaction.hpp"
#include "ltm/fatal_report.hpp"
#include "ltm/inventory_pass.hpp"
#include "ltm/inventory_sheet.hpp"
#include "ltm/profiles_pass.hpp"
#include "ltm/progress_line.hpp"
#include "ltm/signals.hpp"
#include "ltm/startup.hpp"
#include "ltm/startup_workbook.hpp"
#include "os/standard_descriptors.hpp"

namespace ltm {

namespace {

int Run(int argc, char** argv) {
  const std::variant<Settings, int> parsed = ParseCommandLine(argc, argv);
  if (const auto* status = std::get_if<int>(&parsed)) return *status;
  const auto& settings = std::get<Settings>(parsed);
  SaveStartupWorkbook(settings.file);
  StartProgressLine();
  const device::DeviceClient client = MakeDeviceClient(settings);
  if (Result<void> exported = RunExport(client, settings.file); !exported) FatalReport(exported.error());
  EndProgressLine();
  return 0;
}

}  // namespace

int Main(int argc, char** argv) {
  // With a standard descriptor closed and no /dev/null to stand in, the run cannot go on; the
  // report can still go to descriptor 2 when that is the one the program was started with.
  if (Result<void> opened = os::OpenClosedStandardDescriptors(); !opened) {
    if (!os::IsOpen(STDERR_FILENO)) return 1;
    FatalReport(opened.error());
  }
  SetUpSignals();
  // Failures are values. What throws is the standard library: an allocation that fails, a size
  // past what a container can hold, and anything else it may throw, which is reported with its
  // text. Unwinding on the way here removes a temporary file under way, as on any other failure.
  try {
    return Run(argc, argv);
  } catch (const std::bad_alloc&) {
    FatalReport(Error{std::string(kErrOutOfMemory)});
  } catch (const std::length_error&) {
    FatalReport(Error{std::string(kErrOutOfMemory)});  // a size past what a container can hold
  } catch (const std::exception& e) {
    FatalReport(Error{e.what()});
  }
}

device::DeviceClient MakeDeviceClient(const Settings& settings) {
  return {"https://" + settings.host, settings.user, settings.password};
}

Result<void> RunExport(const device::DeviceClient& client, const std::string& path) {
  Result<device::DeviceClient> transaction = device::BeginTransaction(client);
  if (!transaction) return std::unexpected(transaction.error());
  const device::LtmHandle handle(std::move(*transaction));

  ShowProgress(Stage::kVirtualServers);
  Result<std::vector<InventoryRow>> rows = ReadInventoryRows(handle);
  if (!rows) return std::unexpected(rows.error());
  ShowProgress(Stage::kInventorySave);
  if (Result<void> saved = SaveInventorySheet(*rows, path); !saved) return saved;

  ShowProgress(Stage::kProfiles);
  {
    Result<device::VirtualServerList> servers = device::ListExpandedVirtualServers(handle);
    if (!servers) return std::unexpected(servers.error());
    // Not one listed server in the rows: the device's servers changed wholly between the listings.
    if (FillProfiles(*rows, servers->items) == 0 && !servers->items.empty()) {
      return Fail(std::string(kErrNoListedServerInWorkbook) + " " + path);
    }
  }  // the listing is released before the save builds the package
  ShowProgress(Stage::kProfilesSave);
  return SaveInventorySheet(*rows, path);
}

}  // namespace ltm

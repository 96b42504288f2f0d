// The profiles column pass.
#include "ltm/profiles_pass.hpp"

#include <functional>
#include <limits>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace ltm {
namespace {

// What names a server on the device: its partition, folder and name.
using ServerName = std::tuple<std::string_view, std::string_view, std::string_view>;

ServerName NameOf(const InventoryRow& row) { return {row.partition, row.sub_path, row.name}; }
ServerName NameOf(const device::VirtualServer& server) { return {server.partition, server.subPath, server.name}; }

struct ServerNameHash {
  std::size_t operator()(const ServerName& name) const {
    const std::hash<std::string_view> hash;
    return (hash(std::get<0>(name)) * 31 + hash(std::get<1>(name))) * 31 + hash(std::get<2>(name));
  }
};

// The position of the row that a name finds when several rows hold it.
constexpr std::size_t kSeveralRows = std::numeric_limits<std::size_t>::max();

}  // namespace

std::size_t FillProfiles(std::span<InventoryRow> rows, std::span<const device::VirtualServer> servers) {
  // Made only when a server is not at its own position: the device's list changed since.
  std::unordered_map<ServerName, std::size_t, ServerNameHash> positions;
  bool indexed = false;
  std::size_t named = 0;
  std::vector<std::string> profiles;
  for (std::size_t position = 0; position < servers.size(); ++position) {
    const device::VirtualServer& server = servers[position];
    std::size_t row = position;
    if (position >= rows.size() || NameOf(rows[position]) != NameOf(server)) {
      if (!indexed) {
        indexed = true;
        for (std::size_t i = 0; i < rows.size(); ++i) {
          const auto [entry, inserted] = positions.try_emplace(NameOf(rows[i]), i);
          if (!inserted) entry->second = kSeveralRows;
        }
      }
      const auto found = positions.find(NameOf(server));
      if (found == positions.end()) continue;
      row = found->second;
    }
    ++named;
    if (row == kSeveralRows) continue;
    profiles.clear();
    for (const device::Profile& profile : server.profilesReference.items) profiles.push_back(profile.name);
    rows[row].profiles = JoinWithBlanks(profiles);
  }
  return named;
}

}  // namespace ltm

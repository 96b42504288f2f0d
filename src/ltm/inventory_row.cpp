// Flattening a device virtual server into an inventory row.
#include "ltm/inventory_row.hpp"

#include <vector>

namespace ltm {

std::string LastPathSegment(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string JoinWithBlanks(std::span<const std::string> texts) {
  std::string joined;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) joined.push_back(' ');
    joined.append(texts[i]);
  }
  return joined;
}

InventoryRow FlattenVirtualServer(const device::VirtualServer& server, std::string_view snat_pool,
                                  std::span<const std::string> pool_members) {
  // Each rule is shortened on its own: shortening the joined text would keep only the last rule
  // when the device gives them as paths.
  std::vector<std::string> rule_names;
  rule_names.reserve(server.rules.size());
  for (const std::string& rule : server.rules) rule_names.push_back(LastPathSegment(rule));

  InventoryRow row;
  row.partition = server.partition;
  row.name = server.name;
  row.destination = LastPathSegment(server.destination);
  row.description = server.description;
  row.source = server.source;
  row.ip_protocol = server.ipProtocol;
  row.pool_name = LastPathSegment(server.pool);
  row.pool_members = JoinWithBlanks(pool_members);
  row.snat_type = server.sourceAddressTranslation.type;
  row.snat_pool = std::string(snat_pool);
  row.irules = JoinWithBlanks(rule_names);
  row.sub_path = server.subPath;
  return row;
}

}  // namespace ltm

// The row record's field table and the flattening of a device virtual server into a row.
#include "ltm/virtual_server.hpp"

#include <array>

namespace ltm {

// Callers get a view of one static table, which stays valid for the whole run. Entry order is
// column order, so moving an entry moves its column. Title and key are equal except for SnatPool:
// snat_pool in the sheet, snatpool in JSON.
std::span<const RecordField<VirtualServer>> VirtualServer::Fields() {
  static constexpr std::array<RecordField<VirtualServer>, 12> kFields{{
      {R"(xlsx:"partition" json:"partition")", &VirtualServer::Partition},
      {R"(xlsx:"virtualservername" json:"virtualservername")", &VirtualServer::VirtualServerName},
      {R"(xlsx:"destination" json:"destination")", &VirtualServer::Destination},
      {R"(xlsx:"description" json:"description")", &VirtualServer::Description},
      {R"(xlsx:"source" json:"source")", &VirtualServer::Source},
      {R"(xlsx:"vs_ip_protocol" json:"vs_ip_protocol")", &VirtualServer::VS_IP_Protocol},
      {R"(xlsx:"profiles" json:"profiles")", &VirtualServer::Profiles},
      {R"(xlsx:"pool_name" json:"pool_name")", &VirtualServer::PoolName},
      {R"(xlsx:"pool_members" json:"pool_members")", &VirtualServer::PoolMembers},
      {R"(xlsx:"snat_type" json:"snat_type")", &VirtualServer::SnatType},
      {R"(xlsx:"snat_pool" json:"snatpool")", &VirtualServer::SnatPool},
      {R"(xlsx:"irules" json:"irules")", &VirtualServer::IRules},
  }};
  return kFields;
}

// "/Common/web" gives "web"; "web/" gives an empty string, since nothing follows the last slash.
std::string StringSplitSubString(std::string_view src) {
  const std::size_t slash = src.rfind('/');
  return std::string(slash == std::string_view::npos ? src : src.substr(slash + 1));
}

std::string SliceToString(std::span<const std::string> src) {
  std::string joined;
  for (std::size_t i = 0; i < src.size(); ++i) {
    // The blank goes before each text but the first, so none trails. {"a", "", "b"} becomes "a",
    // two blanks, "b"; an empty span gives an empty string.
    if (i > 0) joined.push_back(' ');
    joined.append(src[i]);
  }
  return joined;
}

VirtualServer StructToStruct(const device::VirtualServer& server, std::string_view snatpoolname,
                             std::span<const std::string> poolmembers) {
  // Each rule is shortened on its own: shortening the joined text would keep only the last rule
  // when the device gives them as paths.
  std::vector<std::string> rule_names;
  rule_names.reserve(server.rules.size());
  for (const std::string& rule : server.rules) rule_names.push_back(StringSplitSubString(rule));

  VirtualServer row;
  row.Partition = server.partition;
  row.VirtualServerName = server.name;
  row.Destination = StringSplitSubString(server.destination);
  row.Description = server.description;
  row.Source = server.source;
  row.VS_IP_Protocol = server.ipProtocol;
  // A server without a pool has an empty path here, which stays empty.
  row.PoolName = StringSplitSubString(server.pool);
  // Member names are joined as they come, without the shortening that rules get, so a name holding
  // a slash keeps it.
  row.PoolMembers = SliceToString(poolmembers);
  row.SnatType = server.sourceAddressTranslation.type;
  row.SnatPool = std::string(snatpoolname);
  // Rules "/Common/r1" and "/Common/r2" end up as "r1 r2", in the device's order.
  row.IRules = SliceToString(rule_names);
  return row;
}

}  // namespace ltm

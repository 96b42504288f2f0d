// The inventory row: one virtual server as the twelve texts of the inventory sheet's columns A to L,
// and the folder that, with its partition and name, names the server on the device.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "device/records.hpp"

namespace ltm {

struct InventoryRow {
  std::string partition;
  std::string name;
  std::string destination;
  std::string description;
  std::string source;
  std::string ip_protocol;
  std::string profiles;
  std::string pool_name;
  std::string pool_members;
  std::string snat_type;
  std::string snat_pool;
  std::string irules;
  std::string sub_path;  // no column: the server's folder within its partition, as the device gives it
};

// The text after the last "/" of a device object path, or all of `path` when it has none.
std::string LastPathSegment(std::string_view path);

// The texts joined with one blank; empty texts keep their blanks.
std::string JoinWithBlanks(std::span<const std::string> texts);

// The row of a device virtual server, given its SNAT pool's name (stored as given) and its pool's
// member names. The destination and the pool are shown by their last path segment, and so is each
// iRule, the rules joined with a blank; the profiles stay empty (the second pass fills them in).
// The partition, folder and name are kept whole, as the device gives them.
InventoryRow FlattenVirtualServer(const device::VirtualServer& server, std::string_view snat_pool,
                                  std::span<const std::string> pool_members);

}  // namespace ltm

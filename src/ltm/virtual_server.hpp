// The row record: one virtual server as the twelve text columns A to L of the inventory sheet.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "device/records.hpp"
#include "ltm/sheet_writer.hpp"

namespace ltm {

struct VirtualServer {
  std::string Partition;
  std::string VirtualServerName;
  std::string Destination;
  std::string Description;
  std::string Source;
  std::string VS_IP_Protocol;
  std::string Profiles;
  std::string PoolName;
  std::string PoolMembers;
  std::string SnatType;
  std::string SnatPool;
  std::string IRules;

  // The twelve fields in column order with their tags: the column title under "xlsx", the key in
  // a JSON row under "json".
  static std::span<const RecordField<VirtualServer>> Fields();
};

// The last path segment: the text after the last "/", or all of `src` when it has none.
std::string StringSplitSubString(std::string_view src);

// The texts joined with one blank; empty texts keep their blanks.
std::string SliceToString(std::span<const std::string> src);

// One row from a device virtual server, its SNAT pool name (stored as given) and its pool's member
// names. Destination and PoolName are shortened to their last path segment; IRules is each rule's
// last path segment, joined with a blank; Profiles stays empty (filled in the workbook later).
// The name is kept on purpose: it is the system's name for the flattening, and other tools and
// operators' scripts call it so.
VirtualServer StructToStruct(const device::VirtualServer& server, std::string_view snatpoolname,
                             std::span<const std::string> poolmembers);

}  // namespace ltm

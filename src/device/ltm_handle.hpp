// The LTM listings: all virtual servers, plain or with their subcollections expanded, and one
// pool's members, each one GET through the handle's client.
#pragma once

#include <string_view>
#include <utility>

#include "device/device_client.hpp"
#include "device/records.hpp"
#include "error.hpp"

namespace device {

// Bound to one client, which it holds; copies hold copies of it, and so use the same session and
// transaction. Making one sends nothing.
class LtmHandle {
 public:
  explicit LtmHandle(DeviceClient client) : client_(std::move(client)) {}
  const DeviceClient& client() const { return client_; }

 private:
  DeviceClient client_;
};

// Errors of every listing: the request forming's and the exchange's texts unchanged; for a
// status of 400 or above the device's error record text, or "failed to decode request error:
// <decoder's text>" when the body is not one; otherwise the decoder's text alone when the body
// is not the expected list. Never a partial list.

// GET mgmt/tm/ltm/virtual/
Result<VirtualServerList> ListVirtualServers(const LtmHandle& handle);
// GET mgmt/tm/ltm/virtual/?expandSubcollections=true: each server with its profiles listed in
// full, not only linked.
Result<VirtualServerList> ListExpandedVirtualServers(const LtmHandle& handle);
// GET mgmt/tm/ltm/pool/<pool path as one segment>/members/; `pool_path` is the pool's full
// path ("/Common/pool_a") or a bare name, empty for a virtual server without a pool.
Result<PoolMemberList> ListPoolMembers(const LtmHandle& handle, std::string_view pool_path);

}  // namespace device

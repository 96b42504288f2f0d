// The device client's fields and the binding to a transaction.
#include "device/device_client.hpp"

#include <utility>

#include "device/http_session.hpp"

namespace device {

DeviceClient::DeviceClient(std::string base_url, std::string user, std::string password, const Trust& trust)
    : base_url_(std::move(base_url)),
      user_(std::move(user)),
      password_(std::move(password)),
      session_(std::make_shared<HttpSession>(trust.ca_file)) {}

DeviceClient DeviceClient::BoundTo(std::string transaction_id) const {
  DeviceClient bound = *this;
  bound.transaction_id_ = std::move(transaction_id);
  return bound;
}

}  // namespace device

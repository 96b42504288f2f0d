// Clients of the scripted test device.
#include "support/device_clients.hpp"

#include <utility>

#include "support/test_device.hpp"

namespace testing_support {

device::DeviceClient ClientAt(const std::string& address, std::string password) {
  return device::DeviceClient("https://" + address, "admin", std::move(password),
                              device::Trust{TestCertificates().ca_pem.string()});
}

device::LtmHandle HandleAt(const std::string& address) {
  return device::LtmHandle(ClientAt(address).BoundTo("1412000123"));
}

}  // namespace testing_support

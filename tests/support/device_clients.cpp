// Clients of the scripted test device.
#include "support/device_clients.hpp"

#include <stdexcept>
#include <utility>

#include "support/test_device.hpp"

namespace testing_support {

// The helpers stack up: HandleAt binds a client from ClientAt, which hands an https address and
// the test CA to OpenClient. There a failed Result becomes a std::runtime_error, so a test gets an
// open client or an exception.
device::DeviceClient OpenClient(std::string base_url, std::string user, std::string password,
                                const device::Trust& trust) {
  Result<device::DeviceClient> client =
      device::DeviceClient::Open(std::move(base_url), std::move(user), std::move(password), trust);
  if (!client) throw std::runtime_error("cannot open a device client: " + client.error().text);
  return std::move(*client);
}

device::DeviceClient ClientAt(const std::string& address, std::string password) {
  // TestCertificates runs the certificate maker on first use, so this call can throw too.
  return OpenClient("https://" + address, "admin", std::move(password),
                    device::Trust{TestCertificates().ca_pem.string()});
}

device::LtmHandle HandleAt(const std::string& address) {
  return device::LtmHandle(ClientAt(address).BoundTo("1412000123"));
}

}  // namespace testing_support

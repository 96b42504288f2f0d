// Clients of the scripted test device, as the device-layer and pass tests make them.
#pragma once

#include <string>

#include "device/device_client.hpp"
#include "device/ltm_handle.hpp"

namespace testing_support {

// device::DeviceClient::Open, which a test expects to succeed: throws when it fails.
device::DeviceClient OpenClient(std::string base_url, std::string user, std::string password,
                                const device::Trust& trust = {});

// A client of the test device at `address` ("127.0.0.1:PORT") that logs in as "admin" with
// `password` and trusts the test CA.
device::DeviceClient ClientAt(const std::string& address, std::string password = "secret");

// The listings' handle on such a client, bound to transaction 1412000123 (the id that
// transaction-started-11.5.json opens).
device::LtmHandle HandleAt(const std::string& address);

}  // namespace testing_support

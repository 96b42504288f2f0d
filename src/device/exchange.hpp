// Sending one formed request over the client's session and reading the whole answer.
#pragma once

#include "device/answer.hpp"
#include "device/device_client.hpp"
#include "device/request.hpp"
#include "error.hpp"

namespace device {

// Sends `request` and returns the answer of the last hop after redirects, whatever its status:
// judging the status is the caller's (a 401 is returned like any other answer, never retried).
// A connection, TLS, time-out or redirect failure gives "Get \"URL\": cause" or
// "Post \"URL\": cause", the cause being libcurl's text.
Result<Answer> Exchange(const DeviceClient& client, const Request& request);

}  // namespace device

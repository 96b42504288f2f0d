// Opening a transaction on the device: the one request of the unbound client.
#pragma once

#include "device/device_client.hpp"
#include "device/request.hpp"
#include "error.hpp"

namespace device {

inline constexpr std::string_view kTransactionStartError = "cannot create request for starting a new transaction";
inline constexpr std::string_view kTransactionReadError = "cannot read transaction creation response";
inline constexpr std::string_view kHttpResponseError = "http response error";
inline constexpr std::string_view kErrorBodyReadError = "cannot read error message from response body";
inline constexpr std::string_view kErrorBodyDecodeError = "failed to decode request error";
inline constexpr std::string_view kTransactionStarted = "STARTED";

// The transaction start's judgement of an answer: a status below 400 passes. Otherwise, when
// Content-Type holds "application/json" (case-sensitive, anywhere in the value) the body is the
// device's error record and its text is the error, or "cannot read error message from response
// body: failed to decode request error: <decoder's text>"; without it the error is
// "http response error: <status text>".
Result<void> CheckTransactionAnswer(const Answer& answer);

// POSTs "{}\n" to /mgmt/tm/transaction and returns a client bound to the opened transaction,
// sharing `client`'s session; `client` itself stays unbound. Errors: the request forming, the
// exchange and the answer check under "cannot create request for starting a new transaction: ",
// an undecodable answer under "cannot read transaction creation response: ", and
// "invalid transaction sate \"<state>\"; want \"STARTED\"".
Result<DeviceClient> BeginTransaction(const DeviceClient& client);

}  // namespace device

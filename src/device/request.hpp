// A request to the device and its answer: forming the request (the URL joined to the base URL, the
// JSON body, the headers with basic credentials and the transaction id) and exchanging it over the
// client's session.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "device/device_client.hpp"
#include "error.hpp"
#include "os/buffer.hpp"

namespace device {

inline constexpr std::string_view kRequestFormError = "failed to create F5 authenticated request";

// Header names and values, in the order they are sent or received.
using Headers = std::vector<std::pair<std::string, std::string>>;

struct Request {
  std::string method;  // "GET", or "POST" with a body: the session sends a body as a POST
  std::string url;
  Headers headers;                  // set by us; libcurl adds Host, User-Agent, Accept-Encoding
  std::optional<std::string> body;  // the bytes sent; absent: no body
};

// One answer after redirects were followed: the last status line, the headers that came with it,
// and the whole body with any gzip coding undone.
struct Answer {
  long status = 0;
  std::string status_text;  // "401 F5 Authorization Required": code, blank, reason as sent
  Headers headers;          // as received, in order
  os::Buffer body;

  // The first value under `name`, compared without regard to case; nullptr when absent.
  const std::string* Header(std::string_view name) const;
};

// The base URL without one trailing "/", then "/", then the path without one leading "/".
// Nothing is escaped.
std::string JoinUrl(std::string_view base_url, std::string_view path);

// RFC 4648 Base64, standard alphabet, padded with "=".
std::string Base64(std::string_view bytes);

// "Basic " + Base64(user ":" password); an empty password still carries the colon.
std::string BasicAuthorization(std::string_view user, std::string_view password);

// `json` is the JSON text of the body value, sent followed by a line feed; absent: no body.
// Fails with "failed to create F5 authenticated request: <URL parser's text>" when the joined
// URL does not parse, "out of memory" as that text when the parser ran out.
Result<Request> FormRequest(const DeviceClient& client, std::string_view method, std::string_view path,
                            std::optional<std::string_view> json);

// Sends `request` and returns the answer of the last hop after redirects, whatever its status:
// judging the status is the caller's (a 401 is returned like any other answer, never retried).
// A connection, TLS, time-out or redirect failure gives "Get \"URL\": cause" or
// "Post \"URL\": cause", the cause being libcurl's text.
Result<Answer> Exchange(const DeviceClient& client, const Request& request);

}  // namespace device

// Forming a request to the device: the URL joined to the base URL, the JSON body, the headers
// with basic credentials and the transaction id.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "device/answer.hpp"
#include "device/device_client.hpp"
#include "error.hpp"

namespace device {

inline constexpr std::string_view kRequestFormError = "failed to create F5 authenticated request";

struct Request {
  std::string method;               // "GET" or "POST"
  std::string url;
  Headers headers;                  // set by us; libcurl adds Host, User-Agent, Accept-Encoding
  std::optional<std::string> body;  // the bytes sent; absent: no body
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
// URL does not parse.
Result<Request> FormRequest(const DeviceClient& client, std::string_view method, std::string_view path,
                            std::optional<std::string_view> json);

}  // namespace device

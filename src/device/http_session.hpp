// The one owner of the libcurl easy handle that every device client of a run shares.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <curl/curl.h>

#include "device/body.hpp"
#include "error.hpp"

namespace device {

using Headers = std::vector<std::pair<std::string, std::string>>;

// Which certificate authorities the session trusts. Empty: the system's trusted roots, which is
// what the program always uses; tests hand in the PEM file of their own CA.
struct Trust {
  std::string ca_file;
};

// One answer as libcurl delivered it after following redirects: the last status line, the
// headers that came with it, and the whole body with any gzip coding undone.
struct Answer {
  long status = 0;
  std::string status_text;  // "401 F5 Authorization Required": code, blank, reason as sent
  Headers headers;          // as received, in order
  Body body;

  // The first value under `name`, compared without regard to case; nullptr when absent.
  const std::string* Header(std::string_view name) const;
};

// One HTTPS connection to the device with fixed settings: HTTP/1.1 over TLS 1.2 or 1.3 with
// verification on, no proxy, 5 s for one whole exchange, at most 9 redirects followed, only to
// https, gzip asked for and undone. The connection stays open between exchanges, so a whole run
// makes one TLS handshake. libcurl keeps the address of the error buffer, hence neither copy nor
// move.
class HttpSession {
 public:
  explicit HttpSession(const Trust& trust);
  HttpSession(const HttpSession&) = delete;
  HttpSession& operator=(const HttpSession&) = delete;
  HttpSession(HttpSession&&) = delete;
  HttpSession& operator=(HttpSession&&) = delete;
  ~HttpSession() = default;

  // Sends one request and reads the whole answer. `headers` are "Name: value" lines; a line
  // "Name:" removes a header that libcurl would add by itself. The error is the cause alone
  // (the error buffer's text, else libcurl's text for the code), without a trailing newline.
  Result<Answer> Perform(std::string_view method, const std::string& url,
                            const std::vector<std::string>& headers,
                            const std::optional<std::string>& body);

 private:
  static size_t OnBody(char* data, size_t size, size_t count, void* self);
  static size_t OnHeader(char* data, size_t size, size_t count, void* self);
  Error Cause(CURLcode code) const;

  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle_;
  std::array<char, CURL_ERROR_SIZE> error_buffer_{};
  // A fixed setting that libcurl refused; every exchange then fails with it.
  std::optional<Error> setup_error_;
  Answer answer_;  // filled by the callbacks during Perform
};

}  // namespace device

// The one owner of the libcurl easy handle that every device client of a run shares. Only files in
// src/device/ include this header, and with it curl.h.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <curl/curl.h>

#include "device/request.hpp"
#include "error.hpp"

namespace device {

// One HTTPS connection to the device with fixed settings: HTTP/1.1 over TLS 1.2 or 1.3 with
// verification on, no proxy, 5 s for one whole exchange, at most 9 redirects followed, only to
// https, gzip asked for and undone. The connection stays open between exchanges, so a whole run
// makes one TLS handshake. libcurl keeps the address of the error buffer, hence neither copy nor
// move.
class HttpSession {
 public:
  // `ca_file`: the PEM file of the certificate authorities to trust instead of the system's
  // roots; empty for the system's roots, which is what the program always uses.
  explicit HttpSession(const std::string& ca_file);
  HttpSession(const HttpSession&) = delete;
  HttpSession& operator=(const HttpSession&) = delete;
  HttpSession(HttpSession&&) = delete;
  HttpSession& operator=(HttpSession&&) = delete;
  ~HttpSession() = default;

  // Sends one request, a POST when it has a body and a GET otherwise, and reads the whole answer.
  // Its headers go out in order, and no others but libcurl's Host, User-Agent, Accept-Encoding and
  // Content-Length. The error is the cause alone (the error buffer's text, else libcurl's text for
  // the code), without a trailing newline; "out of memory" when the answer could not be held.
  Result<Answer> Perform(const Request& request);

 private:
  static size_t OnBody(char* data, size_t size, size_t count, void* self);
  static size_t OnHeader(char* data, size_t size, size_t count, void* self) noexcept;
  static void KeepHeader(Answer& answer, std::string_view header_line);
  Error Cause(CURLcode code) const;

  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle_;
  std::array<char, CURL_ERROR_SIZE> error_buffer_{};
  // A fixed setting that libcurl refused; every exchange then fails with it.
  std::optional<Error> setup_error_;
  Answer answer_;  // filled by the callbacks during Perform
  // Set by a callback that could not keep what it was handed: libcurl then knows only that the
  // write failed ("Failure writing output to destination"), we know why.
  bool out_of_memory_ = false;
};

}  // namespace device

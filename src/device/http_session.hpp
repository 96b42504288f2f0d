// The one owner of the libcurl easy handle that every device client of a run shares. Only files in
// src/device/ include this header, and with it curl.h.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <curl/curl.h>
#include <zlib.h>

#include "device/request.hpp"
#include "error.hpp"

namespace device {

// The context of each failure to set a session up.
inline constexpr std::string_view kCurlInitError = "cannot initialize libcurl";
inline constexpr std::string_view kCurlHandleError = "cannot create a libcurl handle";
inline constexpr std::string_view kCurlSetupError = "cannot set up the libcurl handle";
// The cause when the request line that went out is not the one meant: libcurl can lose a part of
// the URL (7.88 drops the query when an allocation fails while it takes the URL apart).
inline constexpr std::string_view kRequestSentOtherwise = "libcurl sent another request line";

// One HTTPS connection to the device with fixed settings: HTTP/1.1 over TLS 1.2 or 1.3 with
// verification on, no proxy, 5 s for one whole exchange, at most 9 redirects followed, only to
// https, gzip asked for and undone. The connection stays open between exchanges, so a whole run
// makes one TLS handshake. libcurl keeps the addresses of the error buffer and of the session
// itself (its callbacks' data), hence neither copy nor move.
class HttpSession {
 public:
  // `ca_file`: the PEM file of the certificate authorities to trust instead of the system's
  // roots; empty for the system's roots, which is what the program always uses. Sets up libcurl
  // once per process, checked (that sets up OpenSSL), then the handle with every setting checked.
  // Fails with "cannot initialize libcurl: <cause>", "cannot create a libcurl handle: out of
  // memory" or "cannot set up the libcurl handle: <cause>".
  static Result<std::shared_ptr<HttpSession>> Open(const std::string& ca_file);

  HttpSession(const HttpSession&) = delete;
  HttpSession& operator=(const HttpSession&) = delete;
  HttpSession(HttpSession&&) = delete;
  HttpSession& operator=(HttpSession&&) = delete;
  ~HttpSession();

  // Sends one request, a POST when it has a body and a GET otherwise, and reads the whole answer.
  // Its headers go out in order, then Accept-Encoding, and no others but libcurl's Host and
  // Content-Length. Every request line that goes out, redirects included, is checked against the
  // URL it was meant for. The error is the cause alone, without a trailing newline: "out of memory"
  // where libcurl, zlib or the answer's buffer says so; "libcurl sent another request line:
  // \"<line>\""; for a connection that failed, libcurl's text and the system's cause; otherwise the
  // error buffer's text, else libcurl's text for the code.
  Result<Answer> Perform(const Request& request);

 private:
  HttpSession();

  Result<void> SetUp(const std::string& ca_file);
  static size_t OnBody(char* data, size_t size, size_t count, void* self) noexcept;
  static size_t OnHeader(char* data, size_t size, size_t count, void* self) noexcept;
  static int OnDebug(CURL* handle, curl_infotype type, char* data, size_t size, void* self) noexcept;
  static curl_socket_t OnOpenSocket(void* self, curlsocktype purpose, curl_sockaddr* address) noexcept;
  CURLcode Transfer();
  void KeepHeader(std::string_view header_line);
  bool TakeBody(const char* data, size_t size);
  bool Inflate(const char* data, size_t size);
  void EndInflating();
  void SeeRequestHead(std::string_view bytes) noexcept;
  void CheckRequestLine() noexcept;
  Error Cause(CURLcode code, long errno_before) const;

  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle_;
  // The handle's exchanges run on this multi handle, which keeps the open connection between
  // them; ours rather than the one curl_easy_perform makes, to see a poll that fails and why.
  // Declared after handle_, so destroyed before it.
  std::unique_ptr<CURLM, decltype(&curl_multi_cleanup)> multi_;
  std::array<char, CURL_ERROR_SIZE> error_buffer_{};

  // ---- The exchange under way, filled by the callbacks during Perform ----
  Answer answer_;
  // The answer's content coding, from its Content-Encoding: none, gzip, or one we cannot undo.
  enum class Coding : unsigned char { kNone, kGzip, kOther } coding_ = Coding::kNone;
  std::string other_coding_;  // the Content-Encoding value that named kOther
  z_stream inflater_{};
  bool inflating_ = false;       // inflater_ is set up
  bool inflated_whole_ = false;  // the gzip stream has ended
  // Set by a callback that could not keep what it was handed: libcurl then knows only that the
  // write failed ("Failure writing output to destination"), we know why.
  bool out_of_memory_ = false;
  std::optional<std::string> body_error_;  // an answer body that cannot be undone, and why
  // The system's cause of a socket that could not be opened, or of a poll that failed, which
  // libcurl 7.88 does not keep; 0 when none did.
  int socket_errno_ = 0;
  int poll_errno_ = 0;
  // The request line as it went out, gathered from libcurl's report of each request head.
  std::string_view meant_url_;  // the request's own URL, for its first head
  bool first_head_ = true;      // no head shown yet; later heads follow redirects
  std::string request_line_;
  bool in_head_ = false;                       // a request head is being reported
  bool line_checked_ = true;                   // the head's request line has been checked
  std::array<char, 4> head_end_{};             // the last bytes of the head so far
  std::optional<std::string> sent_otherwise_;  // a request line that was not the one meant
};

}  // namespace device

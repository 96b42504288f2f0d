// The scripted HTTPS test device (tools/test_device.py) run as a child process on 127.0.0.1:
// it answers by method and path from a script and records every request and connection.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace testing_support {

// Made once per test process by tools/make_certificates.sh in a temp folder: a test CA, a server
// certificate for 127.0.0.1 and localhost signed by it, and a self-signed one that nothing trusts.
struct Certificates {
  std::filesystem::path ca_pem;
  std::filesystem::path server_cert;
  std::filesystem::path server_key;
  std::filesystem::path untrusted_cert;
  std::filesystem::path untrusted_key;
};
const Certificates& TestCertificates();

using Headers = std::vector<std::pair<std::string, std::string>>;

struct Answer {
  int status = 200;
  std::string reason{};  // the reason phrase sent; empty: the standard one for the status
  Headers headers{};     // e.g. {"Content-Type", "application/json"}
  std::string body{};
  std::string body_file{};     // when set, the file's bytes are the body (read by the device)
  std::string after_file{};    // when set, nothing is sent before this file exists
  double delay_seconds = 0;    // silence before the status line
  double trickle_seconds = 0;  // the body spread over this long, a few bytes at a time
  bool gzip = false;           // compress the body when the request accepts gzip
};

// An answer with a JSON body as devices send one: "Content-Type: application/json; charset=UTF-8",
// the status, and its standard reason phrase unless `reason` is given.
Answer Json(std::string body, int status = 200, std::string reason = "");
// An answer with a body under another Content-Type (or a JSON one written otherwise).
Answer Typed(std::string content_type, std::string body, int status = 200);

struct Route {
  std::string method{};           // "GET", "POST", ...
  std::string path{};             // the raw request target, query included, matched exactly
  bool prefix = false;            // match every target that begins with `path`
  std::vector<Answer> answers{};  // one per hit in turn; the last one repeats
};

struct RecordedRequest {
  std::string method;
  std::string path;  // raw request target with query
  Headers headers;   // as received, in order
  std::string body;
  std::optional<std::string> Header(std::string_view name) const;  // case-insensitive name
};

class TestDevice {
 public:
  struct Options {
    bool untrusted_certificate = false;  // serve the self-signed certificate
    // When both are set, the device serves this certificate and key (PEM files) instead.
    std::filesystem::path certificate{};
    std::filesystem::path key{};
  };
  // Starts the device and waits until it listens. Anything unscripted gets a 404 device error.
  explicit TestDevice(const std::vector<Route>& routes);
  TestDevice(const std::vector<Route>& routes, const Options& options);
  TestDevice(const TestDevice&) = delete;
  TestDevice& operator=(const TestDevice&) = delete;
  ~TestDevice();  // stops the device

  int port() const;
  std::string address() const;  // "127.0.0.1:PORT", the value for -a

  std::vector<RecordedRequest> Requests() const;  // every request so far, in order
  // The requests since the last call (or the start), in order: the log is read only from there.
  std::vector<RecordedRequest> TakeRequests();
  int ConnectionsAccepted() const;

 private:
  static std::vector<RecordedRequest> RequestsIn(const std::string& log_text);

  struct Impl;
  Impl* impl_;
};

}  // namespace testing_support

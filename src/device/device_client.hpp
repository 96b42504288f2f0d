// The client of the device's REST management interface: where the device is, who logs in, the
// shared HTTPS session and answer parser, and the transaction that every request of a bound client
// joins.
#pragma once

#include <memory>
#include <string>

#include "error.hpp"

namespace device {

// The libcurl handle's owner (http_session.hpp) and the JSON parser (json_walk.hpp), kept out of
// this header so that curl.h and simdjson.h stay inside src/device/.
class HttpSession;
namespace json_walk {
class Parser;
}

// Which certificate authorities the session trusts. Empty: the system's trusted roots, which is
// what the program always uses; tests hand in the PEM file of their own CA.
struct Trust {
  std::string ca_file;
};

// A value: copies share the one session and parser, so the unbound client, the bound one and every
// copy of either use the same open connection. One thread uses them at a time.
class DeviceClient {
 public:
  // `base_url` is "https://" followed by the device address, used unchanged by the request
  // forming. Sends nothing. Sets up libcurl (the first time in the process; that sets up
  // OpenSSL), the session with its fixed settings, and the parser of the answers. Fails with
  // "cannot initialize libcurl: <libcurl's text>", "cannot create a libcurl handle: out of
  // memory", "cannot set up the libcurl handle: <libcurl's text>", or "out of memory" (the
  // parser). `trust` is for tests only; the program never passes one.
  static Result<DeviceClient> Open(std::string base_url, std::string user, std::string password,
                                   const Trust& trust = {});

  const std::string& base_url() const { return base_url_; }
  const std::string& user() const { return user_; }
  const std::string& password() const { return password_; }
  // Empty until the client is bound to a transaction.
  const std::string& transaction_id() const { return transaction_id_; }
  HttpSession& session() const { return *session_; }
  json_walk::Parser& parser() const { return *parser_; }

  // The same device, credentials, session (so the same open connection) and parser, bound to the
  // transaction `transaction_id`.
  DeviceClient BoundTo(std::string transaction_id) const;

 private:
  DeviceClient(std::string base_url, std::string user, std::string password, std::shared_ptr<HttpSession> session,
               std::shared_ptr<json_walk::Parser> parser);

  std::string base_url_;
  std::string user_;
  std::string password_;
  std::shared_ptr<HttpSession> session_;
  std::shared_ptr<json_walk::Parser> parser_;
  std::string transaction_id_;
};

}  // namespace device

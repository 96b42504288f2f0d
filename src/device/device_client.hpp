// The client of the device's REST management interface: where the device is, who logs in, the
// shared HTTPS session, and the transaction that every request of a bound client joins.
#pragma once

#include <memory>
#include <string>

namespace device {

// The libcurl handle's owner (http_session.hpp), kept out of this header so that curl.h stays
// inside src/device/.
class HttpSession;

// Which certificate authorities the session trusts. Empty: the system's trusted roots, which is
// what the program always uses; tests hand in the PEM file of their own CA.
struct Trust {
  std::string ca_file;
};

// A value: copies share the one session, so the unbound client, the bound one and every copy of
// either use the same open connection.
class DeviceClient {
 public:
  // `base_url` is "https://" followed by the device address, used unchanged by the request
  // forming. Sends nothing and cannot fail: a session that libcurl refused to set up reports
  // that from its first exchange. `trust` is for tests only; the program never passes one.
  DeviceClient(std::string base_url, std::string user, std::string password, const Trust& trust = {});

  const std::string& base_url() const { return base_url_; }
  const std::string& user() const { return user_; }
  const std::string& password() const { return password_; }
  // Empty until the client is bound to a transaction.
  const std::string& transaction_id() const { return transaction_id_; }
  HttpSession& session() const { return *session_; }

  // The same device, credentials and session (so the same open connection), bound to the
  // transaction `transaction_id`.
  DeviceClient BoundTo(std::string transaction_id) const;

 private:
  std::string base_url_;
  std::string user_;
  std::string password_;
  std::shared_ptr<HttpSession> session_;
  std::string transaction_id_;
};

}  // namespace device

// The device client's fields, its set-up and the binding to a transaction.
#include "device/device_client.hpp"

#include <utility>

#include "device/http_session.hpp"
#include "device/json_walk.hpp"

namespace device {

// `transaction_id_` is not set here, so a new client starts unbound.
DeviceClient::DeviceClient(std::string base_url, std::string user, std::string password,
                           std::shared_ptr<HttpSession> session, std::shared_ptr<json_walk::Parser> parser)
    : base_url_(std::move(base_url)),
      user_(std::move(user)),
      password_(std::move(password)),
      session_(std::move(session)),
      parser_(std::move(parser)) {}

Result<DeviceClient> DeviceClient::Open(std::string base_url, std::string user, std::string password,
                                        const Trust& trust) {
  // The session comes first, as opening it sets up libcurl for the process; when that fails, no
  // parser is made.
  Result<std::shared_ptr<HttpSession>> session = HttpSession::Open(trust.ca_file);
  if (!session) return std::unexpected(session.error());
  Result<json_walk::Parser> parser = json_walk::Parser::Make();
  if (!parser) return std::unexpected(parser.error());
  // The session is already shared, but the parser comes as a value and is moved into shared
  // ownership here, so that copies of the client use the same one.
  return DeviceClient(std::move(base_url), std::move(user), std::move(password), std::move(*session),
                      std::make_shared<json_walk::Parser>(std::move(*parser)));
}

DeviceClient DeviceClient::BoundTo(std::string transaction_id) const {
  // The copy duplicates the strings but only the pointers to session and parser. Binding a client
  // that is already bound replaces the id in the copy; this client keeps its own.
  DeviceClient bound = *this;
  bound.transaction_id_ = std::move(transaction_id);
  return bound;
}

}  // namespace device

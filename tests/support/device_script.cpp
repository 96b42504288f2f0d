// Test-device routes from a script file written by tools/device_config.py.
#include "support/device_script.hpp"

#include <string>

#include <simdjson.h>

namespace testing_support {

// Parses the script as JSON and builds a Route from each entry of "routes", with its answers and
// their headers in the order of the file. A missing member or one of another type throws
// simdjson's error, so the caller never gets half a list.
std::vector<Route> RoutesFromScript(const std::filesystem::path& script) {
  simdjson::dom::parser parser;
  const simdjson::dom::element root = parser.load(script.string());
  std::vector<Route> routes;
  for (const simdjson::dom::element route : root["routes"].get_array()) {
    // simdjson gives views into memory the parser owns; the copies outlive it.
    Route r{
        std::string(route["method"].get_string().value()), std::string(route["path"].get_string().value()), false, {}};
    for (const simdjson::dom::element answer : route["answers"].get_array()) {
      Answer a{.status = static_cast<int>(answer["status"].get_int64().value()),
               .body = std::string(answer["body"].get_string().value()),
               .gzip = answer["gzip"].get_bool().value()};
      for (const simdjson::dom::element header : answer["headers"].get_array()) {
        // A header is an array: name at 0, value at 1.
        a.headers.emplace_back(std::string(header.at(0).get_string().value()),
                               std::string(header.at(1).get_string().value()));
      }
      r.answers.push_back(std::move(a));
    }
    routes.push_back(std::move(r));
  }
  return routes;
}

}  // namespace testing_support

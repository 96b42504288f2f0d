// The exchange: one formed request over the client's session, and the HTTP layer's error text.
#include "device/exchange.hpp"

#include <string>

#include "device/http_session.hpp"

namespace device {
namespace {

// "GET" -> "Get": the method with only its first letter in capitals.
std::string MethodWord(std::string_view method) {
  std::string word(method);
  for (size_t i = 1; i < word.size(); ++i) {
    if (word[i] >= 'A' && word[i] <= 'Z') word[i] = static_cast<char>(word[i] - 'A' + 'a');
  }
  return word;
}

}  // namespace

Result<Answer> Exchange(const DeviceClient& client, const Request& request) {
  Result<Answer> answer = client.session().Perform(request.method, request.url, request.headers, request.body);
  if (!answer) {
    return std::unexpected(Wrap(MethodWord(request.method) + " \"" + request.url + "\"", answer.error()));
  }
  return answer;
}

}  // namespace device

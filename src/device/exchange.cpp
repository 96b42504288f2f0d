// The exchange: the request's headers on the wire and the HTTP layer's error text.
#include "device/exchange.hpp"

#include <string>
#include <vector>

#include "text/ascii_case.hpp"

namespace device {
namespace {

// "GET" -> "Get": the method with only its first letter in capitals.
std::string MethodWord(std::string_view method) {
  std::string word(method);
  for (size_t i = 1; i < word.size(); ++i) word[i] = text::AsciiLower(word[i]);
  return word;
}

}  // namespace

Result<Answer> Exchange(const DeviceClient& client, const Request& request) {
  std::vector<std::string> lines;
  lines.reserve(request.headers.size() + 2);
  for (const auto& [name, value] : request.headers) lines.push_back(name + ": " + value);
  // libcurl would add "Content-Type: application/x-www-form-urlencoded" to a POST and
  // "Expect: 100-continue" to a large one; the device gets neither.
  lines.emplace_back("Content-Type:");
  lines.emplace_back("Expect:");
  Result<Answer> answer = client.session().Perform(request.method, request.url, lines, request.body);
  if (!answer) {
    return std::unexpected(Wrap(MethodWord(request.method) + " \"" + request.url + "\"", answer.error()));
  }
  return answer;
}

}  // namespace device

// Request forming (URL joining, basic credentials, the headers every device request carries), the
// exchange, and looking up an answer's headers.
#include "device/request.hpp"

#include <memory>

#include <curl/curl.h>

#include "device/http_session.hpp"
#include "text/ascii_case.hpp"

namespace device {
namespace {

// The URL must parse before anything is sent; the parser's own text is the cause, but for a
// parser that ran out of memory ("A memory function failed").
std::optional<Error> CheckUrl(const std::string& url) {
  // The unique_ptr frees the handle on every return below; curl_url gives null only when memory
  // ran out.
  const std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parser(curl_url(), &curl_url_cleanup);
  if (!parser) return Error{std::string(kErrOutOfMemory)};
  // With flags of 0 libcurl neither guesses nor defaults a scheme, so a base URL without one fails
  // here.
  const CURLUcode code = curl_url_set(parser.get(), CURLUPART_URL, url.c_str(), 0);
  if (code == CURLUE_OUT_OF_MEMORY) return Error{std::string(kErrOutOfMemory)};
  if (code != CURLUE_OK) return Error{curl_url_strerror(code)};
  return std::nullopt;
}

// "GET" -> "Get": the method with only its first letter in capitals.
std::string MethodWord(std::string_view method) {
  std::string word(method);
  // Starts at the second letter, so an empty method stays empty and "POST" becomes "Post".
  for (size_t i = 1; i < word.size(); ++i) word[i] = text::AsciiLower(word[i]);
  return word;
}

}  // namespace

const std::string* Answer::Header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (text::EqualFold(key, name)) return &value;
  }
  return nullptr;
}

std::string JoinUrl(std::string_view base_url, std::string_view path) {
  if (base_url.ends_with('/')) base_url.remove_suffix(1);
  if (path.starts_with('/')) path.remove_prefix(1);
  std::string url;
  url.reserve(base_url.size() + 1 + path.size());
  url.append(base_url).append("/").append(path);
  return url;
}

std::string Base64(std::string_view bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Four characters for each started group of three bytes: 4 bytes give (4 + 2) / 3 * 4 = 8.
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // Three bytes make 24 bits, read as four 6-bit indexes: "Man" is 0x4D616E, so 19, 22, 5, 46,
    // or "TWFu". Without the unsigned casts a byte from 0x80 up would be sign-extended over the
    // bits of its neighbours.
    const unsigned bits = static_cast<unsigned char>(bytes[i]) << 16 | static_cast<unsigned char>(bytes[i + 1]) << 8 |
                          static_cast<unsigned char>(bytes[i + 2]);
    out += kAlphabet[bits >> 18 & 63];
    out += kAlphabet[bits >> 12 & 63];
    out += kAlphabet[bits >> 6 & 63];
    out += kAlphabet[bits & 63];
  }
  const size_t rest = bytes.size() - i;
  if (rest == 1) {
    // The 8 bits are placed as in a full group, so the second index ends in four zero bits: "M"
    // gives "TQ==".
    const unsigned bits = static_cast<unsigned char>(bytes[i]) << 16;
    out += kAlphabet[bits >> 18 & 63];
    out += kAlphabet[bits >> 12 & 63];
    out += "==";
  } else if (rest == 2) {
    // Here 16 bits fill three indexes, the last ending in two zero bits: "Ma" gives "TWE=".
    const unsigned bits = static_cast<unsigned char>(bytes[i]) << 16 | static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += kAlphabet[bits >> 18 & 63];
    out += kAlphabet[bits >> 12 & 63];
    out += kAlphabet[bits >> 6 & 63];
    out += '=';
  }
  return out;
}

std::string BasicAuthorization(std::string_view user, std::string_view password) {
  std::string credentials;
  credentials.append(user).append(":").append(password);
  return "Basic " + Base64(credentials);
}

Result<Request> FormRequest(const DeviceClient& client, std::string_view method, std::string_view path,
                            std::optional<std::string_view> json) {
  Request request;
  request.method = std::string(method);
  request.url = JoinUrl(client.base_url(), path);
  // An absent json leaves body unset, while an empty text still makes a body of one line feed.
  if (json) request.body = std::string(*json) + "\n";
  if (std::optional<Error> bad = CheckUrl(request.url)) return std::unexpected(Wrap(kRequestFormError, *bad));
  request.headers.emplace_back("Accept", "application/json");
  // An empty id stands for no transaction; the header is then left out, not sent empty.
  if (!client.transaction_id().empty()) {
    request.headers.emplace_back("X-F5-REST-Coordination-Id", client.transaction_id());
  }
  request.headers.emplace_back("Authorization", BasicAuthorization(client.user(), client.password()));
  return request;
}

Result<Answer> Exchange(const DeviceClient& client, const Request& request) {
  Result<Answer> answer = client.session().Perform(request);
  if (!answer) {
    // Only a failed exchange gets the method and URL put before its cause; an answer with an error
    // status passes through unchanged for the caller to judge.
    return std::unexpected(Wrap(MethodWord(request.method) + " \"" + request.url + "\"", answer.error()));
  }
  return answer;
}

}  // namespace device

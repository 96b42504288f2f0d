// The libcurl easy handle owner: fixed connection settings, one exchange at a time.
#include "device/http_session.hpp"

#include <mutex>
#include <new>
#include <string_view>
#include <tuple>

namespace device {
namespace {

void InitCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string_view TrimNewline(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

using HeaderList = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;

}  // namespace

HttpSession::HttpSession(const std::string& ca_file) : handle_(nullptr, &curl_easy_cleanup) {
  InitCurlOnce();
  handle_.reset(curl_easy_init());
  if (!handle_) {
    setup_error_ = Error{"cannot create a libcurl handle"};
    return;
  }
  CURL* curl = handle_.get();
  CURLcode code = CURLE_OK;
  auto set = [&](CURLoption option, auto value) {
    if (code == CURLE_OK) code = curl_easy_setopt(curl, option, value);
  };
  set(CURLOPT_ERRORBUFFER, error_buffer_.data());
  set(CURLOPT_NOSIGNAL, 1L);
  set(CURLOPT_PROTOCOLS_STR, "https");
  set(CURLOPT_REDIR_PROTOCOLS_STR, "https");
  set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  set(CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2) | static_cast<long>(CURL_SSLVERSION_MAX_TLSv1_3));
  set(CURLOPT_SSL_VERIFYPEER, 1L);
  set(CURLOPT_SSL_VERIFYHOST, 2L);
  if (!ca_file.empty()) set(CURLOPT_CAINFO, ca_file.c_str());
  // An empty proxy and "*" as the no-proxy list keep http_proxy, HTTPS_PROXY, ALL_PROXY and
  // NO_PROXY from the environment out of it.
  set(CURLOPT_PROXY, "");
  set(CURLOPT_NOPROXY, "*");
  set(CURLOPT_TIMEOUT_MS, 5000L);
  set(CURLOPT_FOLLOWLOCATION, 1L);
  // libcurl counts redirects followed; 9 means the tenth redirect answer in a row fails.
  set(CURLOPT_MAXREDIRS, 9L);
  // The Authorization header is ours (see request.cpp); with this off libcurl drops it when a
  // redirect leaves the host, port or scheme of the request.
  set(CURLOPT_UNRESTRICTED_AUTH, 0L);
  set(CURLOPT_ACCEPT_ENCODING, "gzip");
  set(CURLOPT_FAILONERROR, 0L);
  // The path goes out as formed, without libcurl squashing "." and ".." segments.
  set(CURLOPT_PATH_AS_IS, 1L);
  set(CURLOPT_WRITEFUNCTION, &HttpSession::OnBody);
  set(CURLOPT_WRITEDATA, this);
  set(CURLOPT_HEADERFUNCTION, &HttpSession::OnHeader);
  set(CURLOPT_HEADERDATA, this);
  if (code != CURLE_OK) setup_error_ = Cause(code);
}

size_t HttpSession::OnBody(char* data, size_t size, size_t count, void* self) {
  auto* session = static_cast<HttpSession*>(self);
  if (session->answer_.body.Append(data, size * count)) return size * count;
  // Returning less than was handed in makes libcurl end the exchange with a write error.
  session->out_of_memory_ = true;
  return 0;
}

// Called once per header line of every answer, redirects included; a status line starts the
// answer afresh so that only the last one's status and headers remain.
size_t HttpSession::OnHeader(char* data, size_t size, size_t count, void* self) noexcept {
  auto* session = static_cast<HttpSession*>(self);
  // No exception may unwind through libcurl's frames; a header that cannot be kept ends the
  // exchange as a body that cannot does.
  try {
    KeepHeader(session->answer_, std::string_view(data, size * count));
  } catch (const std::bad_alloc&) {
    session->out_of_memory_ = true;
    return 0;
  }
  return size * count;
}

void HttpSession::KeepHeader(Answer& answer, std::string_view header_line) {
  const std::string_view line = TrimNewline(header_line);
  if (line.starts_with("HTTP/")) {
    answer = Answer{};
    const size_t blank = line.find(' ');
    std::string_view status = blank == std::string_view::npos ? std::string_view() : line.substr(blank + 1);
    while (!status.empty() && status.front() == ' ') status.remove_prefix(1);
    answer.status_text = std::string(status);
  } else if (const size_t colon = line.find(':'); colon != std::string_view::npos) {
    answer.headers.emplace_back(std::string(line.substr(0, colon)), std::string(TrimBlanks(line.substr(colon + 1))));
  }
}

Error HttpSession::Cause(CURLcode code) const {
  std::string_view text = TrimNewline(std::string_view(error_buffer_.data()));
  if (text.empty()) text = curl_easy_strerror(code);
  return Error{std::string(text)};
}

Result<Answer> HttpSession::Perform(const Request& request) {
  if (setup_error_) return std::unexpected(*setup_error_);
  CURL* curl = handle_.get();
  error_buffer_[0] = '\0';
  answer_ = Answer{};
  out_of_memory_ = false;

  HeaderList list(nullptr, &curl_slist_free_all);
  auto append = [&list](const std::string& line) {
    curl_slist* longer = curl_slist_append(list.get(), line.c_str());
    if (longer == nullptr) return false;
    std::ignore = list.release();  // its nodes are the start of the longer list
    list.reset(longer);
    return true;
  };
  std::string line;
  for (const auto& [name, value] : request.headers) {
    line.assign(name).append(": ").append(value);
    if (!append(line)) return Fail(std::string(kErrOutOfMemory));
  }
  // A line "Name:" keeps off a header libcurl would add by itself: "Content-Type:
  // application/x-www-form-urlencoded" to a POST, "Expect: 100-continue" to a large one.
  for (const char* removed : {"Content-Type:", "Expect:"}) {
    if (!append(removed)) return Fail(std::string(kErrOutOfMemory));
  }

  CURLcode code = CURLE_OK;
  auto set = [&](CURLoption option, auto value) {
    if (code == CURLE_OK) code = curl_easy_setopt(curl, option, value);
  };
  set(CURLOPT_URL, request.url.c_str());
  set(CURLOPT_HTTPHEADER, list.get());
  if (request.body) {
    set(CURLOPT_POST, 1L);
    set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
    set(CURLOPT_POSTFIELDS, request.body->data());
  } else {
    set(CURLOPT_HTTPGET, 1L);
  }
  if (code == CURLE_OK) code = curl_easy_perform(curl);
  long status = 0;
  if (code == CURLE_OK) code = curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);

  // The handle outlives this call; it must not keep pointers into the list or the body.
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, nullptr);

  if (code != CURLE_OK) {
    answer_ = Answer{};
    if (out_of_memory_) return Fail(std::string(kErrOutOfMemory));
    return std::unexpected(Cause(code));
  }
  answer_.status = status;
  Answer answer = std::move(answer_);
  answer_ = Answer{};
  return answer;
}

}  // namespace device

// The libcurl easy handle owner: fixed connection settings, one exchange at a time, the request
// lines checked as they went out, and the answer's gzip coding undone.
#include "device/http_session.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <new>
#include <string_view>
#include <tuple>

#include <dlfcn.h>
#include <sys/socket.h>

#include "device/openssl_memory.hpp"
#include "text/ascii_case.hpp"
#include "text/quote.hpp"

namespace device {
namespace {

std::string_view TrimNewline(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// libcurl's text for a code, except that a code that says memory says so in our words.
std::string CodeText(CURLcode code) {
  if (code == CURLE_OUT_OF_MEMORY) return std::string(kErrOutOfMemory);
  return curl_easy_strerror(code);
}

// libcurl sets OpenSSL up without looking at OpenSSL's answer, and OpenSSL 3.0 reports success
// even when its default library context could not be made (an allocation that failed there): the
// first exchange then runs into the context's missing lock. OSSL_LIB_CTX_get0_global_default says
// whether it was made, and keeps saying it. It is looked up where libcurl loaded it, as the
// program itself does not link OpenSSL; without it (another TLS library) there is nothing to ask.
bool OpenSslContextMade() {
  using Get = void* (*)();
  void* const get = dlsym(RTLD_DEFAULT, "OSSL_LIB_CTX_get0_global_default");
  return get == nullptr || reinterpret_cast<Get>(get)() != nullptr;
}

// libcurl once per process, before anything else touches it: this sets up OpenSSL, which can fail
// (an allocation that fails there, say) and must then not be used.
Result<void> InitCurlOnce() {
  struct Initialized {
    CURLcode code;
    bool openssl_short;  // OpenSSL needed memory that the C library refused
    bool context_made;
  };
  static const Initialized kInitialized = [] {
    openssl_memory::Guard();
    const CURLcode code = curl_global_init(CURL_GLOBAL_DEFAULT);
    return Initialized{code, openssl_memory::TakeShortage(), OpenSslContextMade()};
  }();
  if (kInitialized.code != CURLE_OK) {
    return std::unexpected(Wrap(kCurlInitError, Error{CodeText(kInitialized.code)}));
  }
  if (kInitialized.openssl_short) return std::unexpected(Wrap(kCurlInitError, Error{std::string(kErrOutOfMemory)}));
  if (!kInitialized.context_made) {
    return std::unexpected(Wrap(kCurlInitError, Error{"OpenSSL could not make its default library context"}));
  }
  return {};
}

using HeaderList = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;

// The request target that a URL stands for in a request line: from the path on, without a
// fragment. "https://h:1/a/b?q=1#f" gives "/a/b?q=1"; for a URL without a path, such as
// "https://h?q", it lacks the "/" that the line has ("?q").
std::string_view TargetOf(std::string_view url) {
  const size_t scheme_end = url.find("://");
  const size_t start = url.find_first_of("/?#", scheme_end == std::string_view::npos ? 0 : scheme_end + 3);
  if (start == std::string_view::npos) return {};
  const std::string_view target = url.substr(start);
  return target.substr(0, target.find('#'));
}

bool IsHexDigitOf(char digit, unsigned value) {
  static constexpr char kHex[] = "0123456789abcdef";
  return text::AsciiLower(digit) == kHex[value & 15];
}

// Whether `sent` is `meant` as libcurl writes a target: it percent-encodes a blank and every byte
// past ASCII, keeps the "?" of an empty query that a URL leaves out, and starts with the path "/".
bool SameTarget(std::string_view sent, std::string_view meant) {
  if (!meant.starts_with('/')) {
    if (!sent.starts_with('/')) return false;
    sent.remove_prefix(1);
  }
  size_t s = 0;
  for (const char m : meant) {
    const auto byte = static_cast<unsigned char>(m);
    if (s < sent.size() && sent[s] == m) {
      ++s;
    } else if ((byte == ' ' || byte >= 0x80) && s + 2 < sent.size() && sent[s] == '%' &&
               IsHexDigitOf(sent[s + 1], byte >> 4) && IsHexDigitOf(sent[s + 2], byte)) {
      s += 3;
    } else {
      return false;
    }
  }
  const std::string_view rest = sent.substr(s);
  return rest.empty() || (rest == "?" && meant.find('?') == std::string_view::npos);
}

// The words libcurl used for a coding it could not undo, when it undid the coding itself.
constexpr std::string_view kUnencodingError = "Error while processing content unencoding";

}  // namespace

HttpSession::HttpSession() : handle_(nullptr, &curl_easy_cleanup), multi_(nullptr, &curl_multi_cleanup) {}

HttpSession::~HttpSession() { EndInflating(); }

Result<std::shared_ptr<HttpSession>> HttpSession::Open(const std::string& ca_file) {
  if (Result<void> initialized = InitCurlOnce(); !initialized) return std::unexpected(initialized.error());
  std::shared_ptr<HttpSession> session(new HttpSession());
  if (Result<void> set = session->SetUp(ca_file); !set) return std::unexpected(set.error());
  if (openssl_memory::TakeShortage())
    return std::unexpected(Wrap(kCurlSetupError, Error{std::string(kErrOutOfMemory)}));
  return session;
}

Result<void> HttpSession::SetUp(const std::string& ca_file) {
  handle_.reset(curl_easy_init());
  if (!handle_) return std::unexpected(Wrap(kCurlHandleError, Error{std::string(kErrOutOfMemory)}));
  multi_.reset(curl_multi_init());
  if (!multi_) return std::unexpected(Wrap(kCurlHandleError, Error{std::string(kErrOutOfMemory)}));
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
  // A run makes one connection, so a cache of TLS sessions for a next one serves nothing; and the
  // callback of libcurl 7.88 that fills it frees a session twice when an allocation fails there.
  set(CURLOPT_SSL_SESSIONID_CACHE, 0L);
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
  // Accept-Encoding is one of our headers and the gzip coding is undone here (Inflate): libcurl
  // says "Unknown failure within decompression software" where zlib says that memory ran out.
  set(CURLOPT_HTTP_CONTENT_DECODING, 0L);
  set(CURLOPT_FAILONERROR, 0L);
  // The path goes out as formed, without libcurl squashing "." and ".." segments.
  set(CURLOPT_PATH_AS_IS, 1L);
  set(CURLOPT_WRITEFUNCTION, &HttpSession::OnBody);
  set(CURLOPT_WRITEDATA, this);
  set(CURLOPT_HEADERFUNCTION, &HttpSession::OnHeader);
  set(CURLOPT_HEADERDATA, this);
  set(CURLOPT_OPENSOCKETFUNCTION, &HttpSession::OnOpenSocket);
  set(CURLOPT_OPENSOCKETDATA, this);
  // libcurl shows each request head it sent only to a debug function, and only when verbose; the
  // function reads nothing else, and nothing is written anywhere.
  set(CURLOPT_DEBUGFUNCTION, &HttpSession::OnDebug);
  set(CURLOPT_DEBUGDATA, this);
  set(CURLOPT_VERBOSE, 1L);
  if (code != CURLE_OK) return std::unexpected(Wrap(kCurlSetupError, Error{CodeText(code)}));
  return {};
}

size_t HttpSession::OnBody(char* data, size_t size, size_t count, void* self) noexcept {
  auto* session = static_cast<HttpSession*>(self);
  // Returning less than was handed in makes libcurl end the exchange with a write error.
  if (session->sent_otherwise_ || !session->TakeBody(data, size * count)) return 0;
  return size * count;
}

// Called once per header line of every answer, redirects included; a status line starts the
// answer afresh so that only the last one's status and headers remain.
size_t HttpSession::OnHeader(char* data, size_t size, size_t count, void* self) noexcept {
  auto* session = static_cast<HttpSession*>(self);
  // The answer to a request that was not the one meant is not read.
  if (session->sent_otherwise_) return 0;
  // No exception may unwind through libcurl's frames; a header that cannot be kept ends the
  // exchange as a body that cannot does.
  try {
    session->KeepHeader(std::string_view(data, size * count));
  } catch (const std::bad_alloc&) {
    session->out_of_memory_ = true;
    return 0;
  }
  return size * count;
}

int HttpSession::OnDebug(CURL* /*handle*/, curl_infotype type, char* data, size_t size, void* self) noexcept {
  if (type == CURLINFO_HEADER_OUT) static_cast<HttpSession*>(self)->SeeRequestHead(std::string_view(data, size));
  return 0;
}

// The socket libcurl would open itself; only a failure's cause is kept, which libcurl 7.88 drops
// (its text for a connection without a socket is that of a refused one).
curl_socket_t HttpSession::OnOpenSocket(void* self, curlsocktype /*purpose*/, curl_sockaddr* address) noexcept {
  const curl_socket_t opened = socket(address->family, address->socktype, address->protocol);
  if (opened == CURL_SOCKET_BAD) static_cast<HttpSession*>(self)->socket_errno_ = errno;
  return opened;
}

// One exchange on the multi handle, as curl_easy_perform runs it on a multi handle of its own.
CURLcode HttpSession::Transfer() {
  CURLM* multi = multi_.get();
  const CURLMcode added = curl_multi_add_handle(multi, handle_.get());
  if (added != CURLM_OK) return added == CURLM_OUT_OF_MEMORY ? CURLE_OUT_OF_MEMORY : CURLE_FAILED_INIT;
  CURLcode result = CURLE_OK;
  for (;;) {
    int running = 0;
    CURLMcode step = curl_multi_perform(multi, &running);
    if (step == CURLM_OK && running == 0) {
      int left = 0;
      const CURLMsg* message = curl_multi_info_read(multi, &left);
      result = message != nullptr ? message->data.result : CURLE_OK;
      break;
    }
    if (step == CURLM_OK) step = curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    if (step == CURLM_UNRECOVERABLE_POLL) poll_errno_ = errno;
    if (step != CURLM_OK) {
      result = step == CURLM_OUT_OF_MEMORY        ? CURLE_OUT_OF_MEMORY
               : step == CURLM_UNRECOVERABLE_POLL ? CURLE_UNRECOVERABLE_POLL
                                                  : CURLE_BAD_FUNCTION_ARGUMENT;
      break;
    }
  }
  std::ignore = curl_multi_remove_handle(multi, handle_.get());  // fails only for a handle not in it
  return result;
}

void HttpSession::KeepHeader(std::string_view header_line) {
  const std::string_view line = TrimNewline(header_line);
  if (line.starts_with("HTTP/")) {
    answer_ = Answer{};
    coding_ = Coding::kNone;
    other_coding_.clear();
    EndInflating();
    inflated_whole_ = false;
    const size_t blank = line.find(' ');
    std::string_view status = blank == std::string_view::npos ? std::string_view() : line.substr(blank + 1);
    while (!status.empty() && status.front() == ' ') status.remove_prefix(1);
    answer_.status_text = std::string(status);
  } else if (const size_t colon = line.find(':'); colon != std::string_view::npos) {
    const std::string_view name = line.substr(0, colon);
    const std::string_view value = TrimBlanks(line.substr(colon + 1));
    if (text::EqualFold(name, "Content-Encoding")) {
      // The codings in the order they were applied; "identity" is none.
      for (size_t start = 0; start <= value.size();) {
        const size_t comma = std::min(value.find(',', start), value.size());
        const std::string_view token = TrimBlanks(value.substr(start, comma - start));
        start = comma + 1;
        if (token.empty() || text::EqualFold(token, "identity")) continue;
        if (coding_ == Coding::kNone && (text::EqualFold(token, "gzip") || text::EqualFold(token, "x-gzip"))) {
          coding_ = Coding::kGzip;
        } else {
          coding_ = Coding::kOther;
          other_coding_ = std::string(value);
        }
      }
    }
    answer_.headers.emplace_back(std::string(name), std::string(value));
  }
}

bool HttpSession::TakeBody(const char* data, size_t size) {
  switch (coding_) {
    case Coding::kNone:
      if (answer_.body.Append(data, size)) return true;
      out_of_memory_ = true;
      return false;
    case Coding::kGzip: return Inflate(data, size);
    case Coding::kOther: break;
  }
  try {
    body_error_ = "answer in a content coding not asked for: " + text::Quote(other_coding_);
  } catch (const std::bad_alloc&) {
    out_of_memory_ = true;
  }
  return false;
}

// Undoes the gzip coding of a piece of the body into the answer's buffer. zlib takes its memory
// through malloc and says Z_MEM_ERROR when it gets none.
bool HttpSession::Inflate(const char* data, size_t size) {
  auto fail = [this](int result, std::string_view why) {
    if (result == Z_MEM_ERROR) {
      out_of_memory_ = true;
      return false;
    }
    try {
      body_error_ = std::string(kUnencodingError) + ": " + std::string(why);
    } catch (const std::bad_alloc&) {
      out_of_memory_ = true;
    }
    return false;
  };
  auto zlib_words = [this] {
    return inflater_.msg != nullptr ? std::string_view(inflater_.msg)
                                    : std::string_view("Unknown failure within decompression software.");
  };
  if (size == 0) return true;
  if (inflated_whole_) return fail(Z_DATA_ERROR, "data after the end of the gzip stream");
  if (!inflating_) {
    inflater_ = z_stream{};
    // 16 + the largest window: a gzip wrapper, whose trailer zlib checks.
    if (const int result = inflateInit2(&inflater_, 16 + MAX_WBITS); result != Z_OK) {
      return fail(result, zlib_words());
    }
    inflating_ = true;
  }
  // libcurl hands over at most CURL_MAX_WRITE_SIZE bytes at a time, far below what zlib counts.
  inflater_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
  inflater_.avail_in = static_cast<uInt>(size);
  while (inflater_.avail_in > 0) {
    if (answer_.body.room_size() == 0 && !answer_.body.Reserve(answer_.body.size() + 4 * size)) {
      out_of_memory_ = true;
      return false;
    }
    const size_t room = std::min<size_t>(answer_.body.room_size(), UINT_MAX);
    inflater_.next_out = reinterpret_cast<Bytef*>(answer_.body.room());
    inflater_.avail_out = static_cast<uInt>(room);
    const int result = inflate(&inflater_, Z_NO_FLUSH);
    answer_.body.Commit(room - inflater_.avail_out);
    if (result == Z_STREAM_END) {
      const uInt left = inflater_.avail_in;
      EndInflating();
      inflated_whole_ = true;
      return left == 0 || fail(Z_DATA_ERROR, "data after the end of the gzip stream");
    }
    // Z_BUF_ERROR: no progress for want of room, which the next round makes.
    if (result != Z_OK && result != Z_BUF_ERROR) return fail(result, zlib_words());
  }
  return true;
}

void HttpSession::EndInflating() {
  if (!inflating_) return;
  std::ignore = inflateEnd(&inflater_);  // frees zlib's state; nothing it says changes the answer
  inflating_ = false;
}

// libcurl shows each request head as it went out, in one piece or more; the head ends with an
// empty line. Its first line is checked against the URL that it was meant for: the request's own
// for the first head, the one libcurl went on to (its effective URL) for each later one, which
// follows a redirect.
void HttpSession::SeeRequestHead(std::string_view bytes) noexcept {
  if (!in_head_) {
    in_head_ = true;
    line_checked_ = false;
    request_line_.clear();
    head_end_ = {};
  }
  if (!line_checked_) {
    const size_t line_end = bytes.find('\n');
    try {
      request_line_.append(bytes.substr(0, line_end == std::string_view::npos ? bytes.size() : line_end + 1));
    } catch (const std::bad_alloc&) {
      out_of_memory_ = true;
      line_checked_ = true;
    }
    if (!line_checked_ && request_line_.ends_with('\n')) CheckRequestLine();
  }
  const std::string_view tail = bytes.substr(bytes.size() - std::min(bytes.size(), head_end_.size()));
  std::copy(head_end_.begin() + static_cast<std::ptrdiff_t>(tail.size()), head_end_.end(), head_end_.begin());
  std::copy(tail.begin(), tail.end(), head_end_.end() - static_cast<std::ptrdiff_t>(tail.size()));
  if (std::string_view(head_end_.data(), head_end_.size()) == "\r\n\r\n") in_head_ = false;
}

void HttpSession::CheckRequestLine() noexcept {
  line_checked_ = true;
  const std::string_view line = TrimNewline(request_line_);
  const size_t first = line.find(' ');
  const size_t second = first == std::string_view::npos ? first : line.find(' ', first + 1);
  std::string_view url = meant_url_;
  char* effective = nullptr;
  if (!first_head_) {
    if (curl_easy_getinfo(handle_.get(), CURLINFO_EFFECTIVE_URL, &effective) != CURLE_OK || effective == nullptr) {
      effective = nullptr;
    }
    url = effective != nullptr ? std::string_view(effective) : std::string_view();
  }
  first_head_ = false;
  if (second != std::string_view::npos && !url.empty() &&
      SameTarget(line.substr(first + 1, second - first - 1), TargetOf(url))) {
    return;
  }
  try {
    sent_otherwise_ = std::string(line);
  } catch (const std::bad_alloc&) {
    out_of_memory_ = true;
  }
}

Error HttpSession::Cause(CURLcode code, long errno_before) const {
  if (code == CURLE_OUT_OF_MEMORY) return Error{std::string(kErrOutOfMemory)};
  std::string_view text = TrimNewline(std::string_view(error_buffer_.data()));
  if (text.empty()) text = curl_easy_strerror(code);
  Error cause{std::string(text)};
  // libcurl's words for a connection that failed are the same whatever the system said (refused,
  // no descriptor left), and its words for a poll that failed say nothing of why; the system's own
  // cause says which. libcurl keeps the cause of a failed connect, not that of a socket it could
  // not open; a value it kept from an earlier exchange is not this one's.
  long os_errno = 0;
  if (code == CURLE_COULDNT_CONNECT) {
    if (curl_easy_getinfo(handle_.get(), CURLINFO_OS_ERRNO, &os_errno) != CURLE_OK || os_errno == errno_before) {
      os_errno = 0;
    }
    if (os_errno == 0) os_errno = socket_errno_;
  } else if (code == CURLE_UNRECOVERABLE_POLL) {
    os_errno = poll_errno_;
  }
  if (os_errno != 0) {
    const std::string system =
        os_errno == ENOMEM ? std::string(kErrOutOfMemory) : SystemMessage(static_cast<int>(os_errno));
    if (!cause.text.ends_with(system)) cause.text.append(": ").append(system);
  }
  return cause;
}

Result<Answer> HttpSession::Perform(const Request& request) {
  CURL* curl = handle_.get();
  error_buffer_[0] = '\0';
  answer_ = Answer{};
  coding_ = Coding::kNone;
  other_coding_.clear();
  EndInflating();
  inflated_whole_ = false;
  out_of_memory_ = false;
  body_error_.reset();
  socket_errno_ = 0;
  poll_errno_ = 0;
  sent_otherwise_.reset();
  meant_url_ = request.url;
  first_head_ = true;
  in_head_ = false;
  line_checked_ = true;
  request_line_.clear();
  request_line_.reserve(request.url.size() + 32);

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
  for (const std::string fixed : {"Accept-Encoding: gzip", "Content-Type:", "Expect:"}) {
    if (!append(fixed)) return Fail(std::string(kErrOutOfMemory));
  }

  long errno_before = 0;
  CURLcode code = curl_easy_getinfo(curl, CURLINFO_OS_ERRNO, &errno_before);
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
  std::ignore = openssl_memory::TakeShortage();  // another exchange's, which ended with it
  if (code == CURLE_OK) code = Transfer();
  // OpenSSL was served from the reserve, or refused: the exchange may have gone through, but it
  // ends here, as memory ran out.
  out_of_memory_ = openssl_memory::TakeShortage() || out_of_memory_;
  long status = 0;
  if (code == CURLE_OK) code = curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);

  // The handle outlives this call; it must not keep pointers into the list or the body.
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, nullptr);

  // A gzip stream still open is one that did not end.
  const bool cut_short = coding_ == Coding::kGzip && inflating_;
  EndInflating();
  Answer answer = std::move(answer_);
  answer_ = Answer{};
  if (sent_otherwise_) return Fail(std::string(kRequestSentOtherwise) + ": " + text::Quote(*sent_otherwise_));
  if (out_of_memory_) return Fail(std::string(kErrOutOfMemory));
  if (body_error_) return Fail(*body_error_);
  if (code != CURLE_OK) return std::unexpected(Cause(code, errno_before));
  // An answer came, so a request went out; its line was shown, whole.
  if (first_head_ || !line_checked_) {
    return Fail(std::string(kRequestSentOtherwise) + ": " + text::Quote(TrimNewline(request_line_)));
  }
  if (cut_short) return Fail(std::string(kUnencodingError) + ": the gzip stream ends early");
  answer.status = status;
  return answer;
}

}  // namespace device

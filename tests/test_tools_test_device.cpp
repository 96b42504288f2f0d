// Tests of the scripted test device itself, spoken to with libcurl and the test CA.
#include <memory>
#include <string>
#include <vector>

#include <curl/curl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/test_device.hpp"

namespace {

using testing_support::Answer;
using testing_support::Headers;
using testing_support::Route;
using testing_support::TestCertificates;
using testing_support::TestDevice;

// What one exchange brought back. The callbacks fill the line, headers and body while the transfer
// runs; Fetch adds the code and status afterwards. The status stays 0 if no response arrived.
struct Fetched {
  CURLcode code = CURLE_OK;
  long status = 0;
  std::string status_line;  // without the line end
  Headers headers;
  std::string body;
};

// libcurl may deliver a body in several pieces, so each is appended. Returning less than the size
// received would make it abort the transfer.
size_t OnBody(char* data, size_t size, size_t count, void* user) {
  static_cast<Fetched*>(user)->body.append(data, size * count);
  return size * count;
}

// libcurl calls this once for each header line, the status line and the closing blank line
// included. The blank line is empty once its line end is removed, has no colon and is passed over.
size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto* fetched = static_cast<Fetched*>(user);
  // The data has no terminating nul, so the length must be given.
  std::string line(data, size * count);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  // A status line starts a new response, so headers from an earlier one, such as an interim 100
  // response, are dropped.
  if (line.starts_with("HTTP/")) {
    fetched->status_line = line;
    fetched->headers.clear();
  } else if (const size_t colon = line.find(':'); colon != std::string::npos) {
    // Skips the colon and the blank after it: "Location: /b" is stored as "Location" and "/b".
    fetched->headers.emplace_back(line.substr(0, colon), line.substr(colon + 2));
  }
  return size * count;
}

using Easy = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;

// The handle owns its connections, so destroying it also closes them.
Easy NewEasy() { return {curl_easy_init(), &curl_easy_cleanup}; }

// Defaults describe a plain GET without a body, so a test names just the fields it cares about.
struct Request {
  std::string method = "GET";
  std::string path{};
  std::vector<std::string> headers{};
  std::string body{};
  bool accept_gzip = false;
  long timeout_ms = 120000;  // a guard against a device that never answers, far above a busy machine's time
};

// One exchange on `easy`, which keeps its connection open for the next one.
Fetched Fetch(CURL* easy, const TestDevice& device, const Request& request) {
  // libcurl writes to this local through the pointers set below. They are set again on each call,
  // so a reused handle never writes to the result of an earlier one.
  Fetched fetched;
  const std::string url = "https://" + device.address() + request.path;
  curl_slist* list = nullptr;
  // Append returns the head of the list, which must be kept for the request and for freeing it
  // later. The text itself is copied.
  for (const auto& header : request.headers) list = curl_slist_append(list, header.c_str());
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  // Trusts the test CA, so the device's usual certificate passes verification, which stays
  // switched on.
  curl_easy_setopt(easy, CURLOPT_CAINFO, TestCertificates().ca_pem.c_str());
  curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, list);
  curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, request.timeout_ms);
  // "gzip" both sends the Accept-Encoding header and makes libcurl unpack the answer, so body
  // holds plain bytes. A null pointer turns off both, which also undoes the setting of an earlier
  // call on the same handle.
  curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, request.accept_gzip ? "gzip" : nullptr);
  if (!request.body.empty()) {
    // libcurl keeps this pointer without copying the bytes; request outlives the transfer, so it
    // stays valid. The explicit size lets a body contain nuls.
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body.c_str());
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, static_cast<long>(request.body.size()));
  } else {
    // Options stay on a handle between transfers, so this takes it back from an earlier request
    // with a body. The custom method changes just the word sent, here for a request without a
    // body.
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &fetched);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &fetched);
  fetched.code = curl_easy_perform(easy);
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &fetched.status);
  // The handle may outlive this call, so it must let go of the list before the list is freed.
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, nullptr);
  curl_slist_free_all(list);
  return fetched;
}

// A new handle for each call means a new connection for each call, which the connection count test
// depends on.
Fetched Fetch(const TestDevice& device, const Request& request) {
  const Easy easy = NewEasy();
  return Fetch(easy.get(), device, request);
}

// Returns the first match and compares names exactly, case included, unlike Header() on a logged
// request.
std::optional<std::string> HeaderOf(const Fetched& fetched, std::string_view name) {
  for (const auto& [key, value] : fetched.headers) {
    if (key == name) return value;
  }
  return std::nullopt;
}

TEST(TestDevice, SendsTheScriptedAnswersInTurnAndRepeatsTheLast) {
  // The second answer gives no reason, so its status line must carry the standard text for 503.
  const TestDevice device(
      {Route{.method = "GET",
             .path = "/mgmt/tm/ltm/virtual/",
             .answers = {Answer{.status = 200,
                                .reason = "Fine Thanks",
                                .headers = {{"Content-Type", "application/json"}, {"X-Extra", "a b"}},
                                .body = "{\"items\":[]}"},
                         Answer{.status = 503, .body = "second"}}}});
  struct Case {
    std::string status_line;
    std::string body;
  };
  // Three requests for two scripted answers: the third must repeat the second one.
  const Case cases[] = {
      {"HTTP/1.1 200 Fine Thanks", "{\"items\":[]}"},
      {"HTTP/1.1 503 Service Unavailable", "second"},
      {"HTTP/1.1 503 Service Unavailable", "second"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    const Fetched fetched = Fetch(device, {.path = "/mgmt/tm/ltm/virtual/"});
    ASSERT_EQ(fetched.code, CURLE_OK) << curl_easy_strerror(fetched.code);
    EXPECT_EQ(fetched.status_line, c.status_line);
    EXPECT_EQ(fetched.body, c.body);
  }
  // This is the fourth request on the route, so it gets the repeated 503, whose script lists no
  // headers. The Content-Type of the first answer must not carry over.
  const Fetched first = Fetch(device, {.path = "/mgmt/tm/ltm/virtual/"});
  EXPECT_EQ(HeaderOf(first, "Content-Type"), std::nullopt);  // nothing added that was not scripted
}

TEST(TestDevice, SendsScriptedHeadersWithTheStandardReason) {
  // The answer sets neither status nor reason, so this also fixes the defaults, 200 and "OK".
  const TestDevice device(
      {Route{.method = "GET",
             .path = "/a",
             .answers = {Answer{.headers = {{"Content-Type", "application/json"}, {"Location", "/b?c=d"}}}}}});
  const Fetched fetched = Fetch(device, {.path = "/a"});
  ASSERT_EQ(fetched.code, CURLE_OK) << curl_easy_strerror(fetched.code);
  EXPECT_EQ(fetched.status_line, "HTTP/1.1 200 OK");
  EXPECT_EQ(HeaderOf(fetched, "Content-Type"), "application/json");
  EXPECT_EQ(HeaderOf(fetched, "Location"), "/b?c=d");
}

TEST(TestDevice, AnswersUnscriptedRequestsLikeTheDevice) {
  // The path is scripted, but for POST alone. A GET on it must count as unknown, which shows that
  // a route matches on method and path together.
  const TestDevice device({Route{.method = "POST", .path = "/mgmt/tm/transaction", .answers = {Answer{}}}});
  const Fetched fetched = Fetch(device, {.path = "/mgmt/tm/transaction"});  // GET is not scripted
  ASSERT_EQ(fetched.code, CURLE_OK) << curl_easy_strerror(fetched.code);
  EXPECT_EQ(fetched.status_line, "HTTP/1.1 404 Not Found");
  EXPECT_EQ(HeaderOf(fetched, "Content-Type"), "application/json");
  EXPECT_EQ(fetched.body,
            "{\"code\":404,\"message\":\"Public URI path not registered: /mgmt/tm/transaction\","
            "\"errorStack\":[],\"apiError\":1}");
}

TEST(TestDevice, MatchesPrefixRoutesAndSendsAnyBodyBytes) {
  // The nul is added as a single character because a literal containing it would end there when
  // appended. The bytes are not valid text, so the device must pass them on without any
  // conversion.
  const std::string bytes = std::string("\xff\xfe") + '\0' + " not UTF-8 \x80";
  const TestDevice device(
      {Route{.method = "GET", .path = "/mgmt/tm/ltm/pool/", .prefix = true, .answers = {Answer{.body = bytes}}}});
  const Fetched fetched = Fetch(device, {.path = "/mgmt/tm/ltm/pool/~Common~p/members/"});
  ASSERT_EQ(fetched.code, CURLE_OK) << curl_easy_strerror(fetched.code);
  EXPECT_EQ(fetched.body, bytes);
}

TEST(TestDevice, LogsMethodTargetHeadersAndBody) {
  const TestDevice device({});
  // There are no routes, so the answer is a 404; the request must be logged all the same.
  const Fetched fetched = Fetch(device, {.method = "POST",
                                         .path = "/mgmt/tm/transaction?x=%20y",
                                         .headers = {"Zeta: 1", "alpha: two words", "X-F5-REST-Coordination-Id: 42"},
                                         .body = "{}\n"});
  ASSERT_EQ(fetched.code, CURLE_OK) << curl_easy_strerror(fetched.code);
  const auto requests = device.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  // The target is logged as sent, with its query and with %20 not decoded.
  EXPECT_EQ(requests[0].path, "/mgmt/tm/transaction?x=%20y");
  EXPECT_EQ(requests[0].body, "{}\n");
  // The body "{}\n" has three bytes. The odd capitals show that Header() ignores case, while the
  // names in the list keep the spelling the client used.
  EXPECT_EQ(requests[0].Header("content-LENGTH"), "3");
  EXPECT_EQ(requests[0].Header("x-f5-rest-coordination-id"), "42");
  EXPECT_EQ(requests[0].Header("Authorization"), std::nullopt);
  std::vector<std::string> names;
  for (const auto& [name, value] : requests[0].headers) names.push_back(name);
  // A superset is asked for because libcurl adds headers of its own, such as Host.
  EXPECT_THAT(names, testing::IsSupersetOf({"Zeta", "alpha", "X-F5-REST-Coordination-Id"}));
  // The positions show that the log keeps the order of sending: sorted without regard to case,
  // alpha would come before Zeta.
  const auto zeta = std::ranges::find(names, "Zeta");
  const auto alpha = std::ranges::find(names, "alpha");
  EXPECT_LT(zeta, alpha);
}

TEST(TestDevice, CompressesOnlyWhenTheClientAcceptsGzip) {
  const std::string body(2000, 'x');
  // The gzip flag permits compression but does not force it; the client's Accept-Encoding decides.
  const TestDevice device({Route{.method = "GET", .path = "/z", .answers = {Answer{.body = body, .gzip = true}}}});
  struct Case {
    const char* name = nullptr;
    bool accept_gzip = false;
    std::optional<std::string> encoding;
  };
  const Case cases[] = {
      {"gzip accepted", true, "gzip"},
      {"gzip not accepted", false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Fetched fetched = Fetch(device, {.path = "/z", .accept_gzip = c.accept_gzip});
    ASSERT_EQ(fetched.code, CURLE_OK) << curl_easy_strerror(fetched.code);
    EXPECT_EQ(HeaderOf(fetched, "Content-Encoding"), c.encoding);
    // The body is the same in both cases because libcurl has already unpacked the compressed one,
    // so the header checked above is what tells them apart.
    EXPECT_EQ(fetched.body, body);
  }
}

TEST(TestDevice, CountsConnectionsAndKeepsThemAlive) {
  const TestDevice device({});
  const Easy easy = NewEasy();
  // Two requests on one handle must share a connection, so the device has to keep it open even
  // after a 404. The third request uses a handle of its own and raises the count to 2.
  EXPECT_EQ(Fetch(easy.get(), device, {.path = "/1"}).status, 404);
  EXPECT_EQ(Fetch(easy.get(), device, {.path = "/2"}).status, 404);
  EXPECT_EQ(device.ConnectionsAccepted(), 1);
  EXPECT_EQ(Fetch(device, {.path = "/3"}).status, 404);
  EXPECT_EQ(device.ConnectionsAccepted(), 2);
  // The request log spans both connections.
  EXPECT_EQ(device.Requests().size(), 3u);
}

TEST(TestDevice, DelayedAnswerRunsIntoTheClientsTimeLimit) {
  const TestDevice device({Route{.method = "GET", .path = "/slow", .answers = {Answer{.delay_seconds = 3}}}});
  // The answer waits 3 seconds against a limit of 300 ms, so the client gives up about ten times
  // sooner than the device would reply.
  const Fetched fetched = Fetch(device, {.path = "/slow", .timeout_ms = 300});
  EXPECT_EQ(fetched.code, CURLE_OPERATION_TIMEDOUT);
}

TEST(TestDevice, UntrustedCertificateFailsVerification) {
  const TestDevice device({}, TestDevice::Options{.untrusted_certificate = true});
  const Fetched fetched = Fetch(device, {.path = "/"});
  // The transfer fails in the TLS handshake, before any HTTP request is sent, so no route is
  // needed.
  EXPECT_EQ(fetched.code, CURLE_PEER_FAILED_VERIFICATION);
}

}  // namespace

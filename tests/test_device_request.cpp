// Tests of a request to the device and its answer: request forming (URL joining, basic
// credentials, headers and body), and the exchange with a scripted device over TLS (what goes on the
// wire, the answer as read, redirects, compression, and the HTTP layer's error texts).
#include "device/request.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include <zlib.h>

#include "support/curl_texts.hpp"
#include "support/device_clients.hpp"
#include "support/paths.hpp"
#include "support/test_device.hpp"
#include "text/ascii_case.hpp"

namespace {

namespace fs = std::filesystem;
using device::Headers;
using testing_support::Answer;
using testing_support::ClientAt;
using testing_support::Route;
using testing_support::TestDevice;

TEST(JoinUrl, JoinsWithOneSlash) {
  struct Case {
    const char* name;
    const char* base;
    const char* path;
    const char* want;
  };
  const Case cases[] = {
      {"plain", "https://10.1.1.1", "mgmt/tm/ltm/virtual/", "https://10.1.1.1/mgmt/tm/ltm/virtual/"},
      {"leading slash", "https://10.1.1.1", "/mgmt/tm/transaction", "https://10.1.1.1/mgmt/tm/transaction"},
      {"trailing slash", "https://10.1.1.1/", "mgmt/tm/ltm/virtual/", "https://10.1.1.1/mgmt/tm/ltm/virtual/"},
      {"both slashes", "https://10.1.1.1/", "/mgmt/tm/transaction", "https://10.1.1.1/mgmt/tm/transaction"},
      {"only one slash each", "https://h//", "//p", "https://h///p"},
      {"port", "https://bigip.example:8443", "mgmt/tm/transaction", "https://bigip.example:8443/mgmt/tm/transaction"},
      {"empty path", "https://h", "", "https://h/"},
      {"nothing escaped", "https://h", "mgmt/tm/ltm/pool//members/?a b", "https://h/mgmt/tm/ltm/pool//members/?a b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(device::JoinUrl(c.base, c.path), c.want);
  }
}

TEST(Base64, EncodesWithPadding) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* want;
  };
  const Case cases[] = {
      {"empty", "", ""},
      {"one", "f", "Zg=="},
      {"two", "fo", "Zm8="},
      {"three", "foo", "Zm9v"},
      {"four", "foob", "Zm9vYg=="},
      {"five", "fooba", "Zm9vYmE="},
      {"six", "foobar", "Zm9vYmFy"},
      {"high bytes use + and /", "\xfb\xff\xbf", "+/+/"},
      {"zero bytes", std::string("\0\0", 2), "AAA="},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(device::Base64(c.bytes), c.want);
  }
}

TEST(BasicAuthorization, CarriesNameColonPassword) {
  struct Case {
    const char* name;
    const char* user;
    const char* password;
    const char* want;
  };
  const Case cases[] = {
      {"admin", "admin", "admin", "Basic YWRtaW46YWRtaW4="},
      {"empty password keeps the colon", "admin", "", "Basic YWRtaW46"},
      {"empty name", "", "pw", "Basic OnB3"},
      {"colon in password", "u", "a:b", "Basic dTphOmI="},
      {"UTF-8 bytes as they are", "\xc3\xa9", "x", "Basic w6k6eA=="},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(device::BasicAuthorization(c.user, c.password), c.want);
  }
}

TEST(FormRequest, SetsUrlHeadersAndBody) {
  const device::DeviceClient unbound = testing_support::OpenClient("https://10.0.0.1/", "admin", "");
  const device::DeviceClient bound = unbound.BoundTo("1389812351");
  struct Case {
    const char* name;
    const device::DeviceClient& client;
    const char* method;
    const char* path;
    std::optional<std::string_view> json;
    const char* want_url;
    Headers want_headers;
    std::optional<std::string> want_body;
  };
  const Case cases[] = {
      {"transaction start",
       unbound,
       "POST",
       "/mgmt/tm/transaction",
       "{}",
       "https://10.0.0.1/mgmt/tm/transaction",
       {{"Accept", "application/json"}, {"Authorization", "Basic YWRtaW46"}},
       "{}\n"},
      {"bound listing",
       bound,
       "GET",
       "mgmt/tm/ltm/virtual/",
       std::nullopt,
       "https://10.0.0.1/mgmt/tm/ltm/virtual/",
       {{"Accept", "application/json"},
        {"X-F5-REST-Coordination-Id", "1389812351"},
        {"Authorization", "Basic YWRtaW46"}},
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result<device::Request> request = device::FormRequest(c.client, c.method, c.path, c.json);
    ASSERT_TRUE(request) << request.error().text;
    EXPECT_EQ(request->method, c.method);
    EXPECT_EQ(request->url, c.want_url);
    EXPECT_EQ(request->headers, c.want_headers);
    EXPECT_EQ(request->body, c.want_body);
  }
  EXPECT_EQ(unbound.transaction_id(), "");
}

TEST(FormRequest, RefusesAnAddressThatIsNoUrl) {
  struct Case {
    const char* name;
    const char* base;
    std::string want;
  };
  const Case cases[] = {
      {"blank in the address", "https://10.0.0.1 x",
       std::string("failed to create F5 authenticated request: ") + testing_support::kCurlBlankInUrl},
      {"port out of range", "https://10.0.0.1:99999",
       "failed to create F5 authenticated request: Port number was not a decimal number between 0 and 65535"},
      {"open IPv6 bracket", "https://[::1", "failed to create F5 authenticated request: Bad IPv6 address"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const device::DeviceClient client = testing_support::OpenClient(c.base, "admin", "admin");
    Result<device::Request> request = device::FormRequest(client, "GET", "mgmt/tm/ltm/virtual/", std::nullopt);
    ASSERT_FALSE(request);
    EXPECT_EQ(request.error().text, c.want);
  }
}

// ---- The exchange ----

Result<device::Answer> Send(const device::DeviceClient& client, const std::string& method, const std::string& path,
                            std::optional<std::string_view> json = std::nullopt) {
  Result<device::Request> request = device::FormRequest(client, method, path, json);
  if (!request) return std::unexpected(request.error());
  return device::Exchange(client, *request);
}

// An HTTP layer error: the fixed "Get \"URL\": " form, then libcurl's cause on one line.
void ExpectCurlError(const Result<device::Answer>& answer, const std::string& prefix, const std::string& cause_part) {
  ASSERT_FALSE(answer);
  const std::string& text = answer.error().text;
  ASSERT_TRUE(text.starts_with(prefix)) << text;
  const std::string cause = text.substr(prefix.size());
  EXPECT_NE(cause.find(cause_part), std::string::npos) << text;
  EXPECT_EQ(cause.find('\n'), std::string::npos) << text;
}

Route Redirect(std::string from, std::string to) {
  return Route{"GET", std::move(from), false, {Answer{.status = 302, .headers = {{"Location", std::move(to)}}}}};
}

TEST(Exchange, PostCarriesOnlyOurHeadersAndTheBody) {
  const TestDevice device({Route{"POST", "/mgmt/tm/transaction", false, {Answer{.status = 200, .body = "{}"}}}});
  Result<device::Answer> answer = Send(ClientAt(device.address(), ""), "POST", "/mgmt/tm/transaction", "{}");
  ASSERT_TRUE(answer) << answer.error().text;
  const auto requests = device.Requests();
  ASSERT_EQ(requests.size(), 1u);
  const auto& r = requests[0];
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.path, "/mgmt/tm/transaction");
  EXPECT_EQ(r.body, "{}\n");
  EXPECT_EQ(r.Header("Content-Length"), "3");
  EXPECT_EQ(r.Header("Content-Type"), std::nullopt);
  EXPECT_EQ(r.Header("Expect"), std::nullopt);
  EXPECT_EQ(r.Header("Accept"), "application/json");
  EXPECT_EQ(r.Header("Accept-Encoding"), "gzip");
  EXPECT_EQ(r.Header("Authorization"), "Basic YWRtaW46");
  EXPECT_EQ(r.Header("Host"), device.address());
  EXPECT_EQ(r.Header("X-F5-REST-Coordination-Id"), std::nullopt);
}

TEST(Exchange, ReturnsTheAnswerAsSent) {
  struct Case {
    const char* name = nullptr;
    Answer answer;
    long want_status = 0;
    const char* want_status_text = nullptr;
  };
  const Case cases[] = {
      {"standard reason", Answer{.status = 200, .body = "{\"items\":[]}"}, 200, "200 OK"},
      {"device's own reason", Answer{.status = 401, .reason = "F5 Authorization Required", .body = "<html/>"}, 401,
       "401 F5 Authorization Required"},
      {"reason with blanks kept", Answer{.status = 503, .reason = "Service  Unavailable ", .body = "x"}, 503,
       "503 Service  Unavailable "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Answer sent = c.answer;
    sent.headers = {{"Content-Type", "text/plain; charset=x"}, {"X-Two", "a"}, {"X-Two", "b"}};
    const TestDevice device({Route{"GET", "/mgmt/tm/ltm/virtual/", false, {sent}}});
    Result<device::Answer> answer = Send(ClientAt(device.address()), "GET", "mgmt/tm/ltm/virtual/");
    ASSERT_TRUE(answer) << answer.error().text;
    EXPECT_EQ(answer->status, c.want_status);
    EXPECT_EQ(answer->status_text, c.want_status_text);
    EXPECT_EQ(answer->body.view(), c.answer.body);
    ASSERT_NE(answer->Header("content-type"), nullptr);
    EXPECT_EQ(*answer->Header("content-type"), "text/plain; charset=x");
    ASSERT_NE(answer->Header("X-TWO"), nullptr);
    EXPECT_EQ(*answer->Header("X-TWO"), "a");
    EXPECT_EQ(answer->Header("Location"), nullptr);
  }
}

TEST(Exchange, DoesNotRetryAnUnauthorizedAnswer) {
  const std::string body = testing_support::ReadFixture("error-401-no-auth-header.json");
  const TestDevice device({Route{"GET",
                                 "/mgmt/tm/ltm/virtual/",
                                 false,
                                 {Answer{.status = 401,
                                         .headers = {{"WWW-Authenticate", "Basic realm=\"Enterprise Manager\""},
                                                     {"Content-Type", "application/json"}},
                                         .body = body}}}});
  Result<device::Answer> answer = Send(ClientAt(device.address()), "GET", "mgmt/tm/ltm/virtual/");
  ASSERT_TRUE(answer) << answer.error().text;
  EXPECT_EQ(answer->status, 401);
  EXPECT_EQ(answer->body.view(), body);
  EXPECT_EQ(device.Requests().size(), 1u);
}

TEST(Exchange, UndoesGzip) {
  const std::string body = testing_support::ReadFixture("virtual-list-common-14.1.json");
  const TestDevice device(
      {Route{"GET",
             "/mgmt/tm/ltm/virtual/",
             false,
             {Answer{.headers = {{"Content-Type", "application/json"}}, .body = body, .gzip = true}}}});
  Result<device::Answer> answer = Send(ClientAt(device.address()), "GET", "mgmt/tm/ltm/virtual/");
  ASSERT_TRUE(answer) << answer.error().text;
  EXPECT_EQ(answer->body.view(), body);
  ASSERT_NE(answer->Header("Content-Encoding"), nullptr);
  EXPECT_EQ(*answer->Header("Content-Encoding"), "gzip");
}

// `text` in the gzip format, as one member with its header and trailer.
std::string GzipOf(std::string_view text) {
  z_stream stream{};
  EXPECT_EQ(deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
  std::string out(deflateBound(&stream, static_cast<uLong>(text.size())), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

// The coding is undone as the answer's Content-Encoding names it, whoever compressed it; a body
// that is not what the header says fails the exchange with zlib's reason, in the words libcurl
// used when it undid the coding itself.
TEST(Exchange, UndoesTheCodingThatTheAnswerNames) {
  const std::string body = R"({"items":[{"name":"vs1"}]})";
  const std::string gzip = GzipOf(body);
  const std::string zlib_reason = "Error while processing content unencoding: ";
  struct Case {
    const char* name;
    const char* coding;
    std::string sent;
    std::optional<std::string> want_body;  // nullopt: the exchange fails
    std::string want_error;                // the cause after "Get \"URL\": ", or its start
  };
  const Case cases[] = {
      {"gzip", "gzip", gzip, body, ""},
      {"written in capitals", "GZIP", gzip, body, ""},
      {"the old name", "x-gzip", gzip, body, ""},
      {"identity is none", "identity", body, body, ""},
      {"no coding", "", body, body, ""},
      {"not gzip at all", "gzip", body, std::nullopt, zlib_reason + "incorrect header check"},
      {"cut short", "gzip", gzip.substr(0, gzip.size() - 6), std::nullopt, zlib_reason + "the gzip stream ends early"},
      {"more after its end", "gzip", gzip + "{}", std::nullopt, zlib_reason + "data after the end of the gzip stream"},
      {"a coding not asked for", "br", body, std::nullopt, "answer in a content coding not asked for: \"br\""},
      {"two codings", "gzip, gzip", GzipOf(gzip), std::nullopt,
       "answer in a content coding not asked for: \"gzip, gzip\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = testing_support::MakeTempDir() / "body";
    std::ofstream(file, std::ios::binary) << c.sent;
    Answer answer{.headers = {{"Content-Type", "application/json"}}, .body_file = file.string()};
    if (*c.coding != '\0') answer.headers.emplace_back("Content-Encoding", c.coding);
    const TestDevice device({Route{"GET", "/mgmt/tm/ltm/virtual/", false, {answer}}});
    Result<device::Answer> got = Send(ClientAt(device.address()), "GET", "mgmt/tm/ltm/virtual/");
    if (c.want_body) {
      ASSERT_TRUE(got) << got.error().text;
      EXPECT_EQ(got->body.view(), *c.want_body);
    } else {
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error().text, "Get \"https://" + device.address() + "/mgmt/tm/ltm/virtual/\": " + c.want_error);
    }
  }
}

// A request target goes out as libcurl writes it: bytes past ASCII percent-encoded, in the path
// of the address and in a redirect's. The check of the request line takes that for what was meant.
TEST(Exchange, TakesLibcurlsEncodingForTheMeantTarget) {
  const TestDevice device({Route{"GET", "/", true, {Answer{.body = "landed"}}}});
  const device::DeviceClient client =
      testing_support::OpenClient("https://" + device.address() + "/caf\xc3\xa9", "admin", "secret",
                                  device::Trust{testing_support::TestCertificates().ca_pem.string()});
  Result<device::Answer> answer = Send(client, "GET", "mgmt/tm/ltm/virtual/");
  ASSERT_TRUE(answer) << answer.error().text;
  EXPECT_EQ(answer->body.view(), "landed");
  const auto requests = device.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_TRUE(text::EqualFold(requests[0].path, "/caf%C3%A9/mgmt/tm/ltm/virtual/")) << requests[0].path;
}

TEST(Exchange, FollowsNineRedirectsAndFailsOnTheTenth) {
  struct Case {
    const char* name;
    int redirects;
    bool ok;
  };
  const Case cases[] = {{"nine", 9, true}, {"ten", 10, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Route> routes;
    routes.push_back(Redirect("/mgmt/tm/ltm/virtual/", "/hop/1"));
    for (int i = 1; i < c.redirects; ++i) {
      routes.push_back(Redirect("/hop/" + std::to_string(i), "/hop/" + std::to_string(i + 1)));
    }
    routes.push_back(Route{"GET", "/hop/" + std::to_string(c.redirects), false, {Answer{.body = "landed"}}});
    const TestDevice device(routes);
    const std::string url = "https://" + device.address() + "/mgmt/tm/ltm/virtual/";
    Result<device::Answer> answer = Send(ClientAt(device.address()), "GET", "mgmt/tm/ltm/virtual/");
    if (c.ok) {
      ASSERT_TRUE(answer) << answer.error().text;
      EXPECT_EQ(answer->status_text, "200 OK");
      EXPECT_EQ(answer->body.view(), "landed");
    } else {
      ExpectCurlError(answer, "Get \"" + url + "\": ", "Maximum (9) redirects followed");
      EXPECT_EQ(device.Requests().size(), 10u);
    }
  }
}

TEST(Exchange, KeepsCredentialsOnlyOnTheSameHost) {
  const TestDevice other({Route{"GET", "/landing", false, {Answer{.body = "landed"}}}});
  const std::string other_port = std::to_string(other.port());
  struct Case {
    const char* name;
    std::string location;
    bool lands_on_other;
    std::optional<std::string> want_authorization;
  };
  const Case cases[] = {
      {"same device", "/landing", false, "Basic YWRtaW46c2VjcmV0"},
      {"same address, other port", "https://127.0.0.1:" + other_port + "/landing", true, std::nullopt},
      {"other host name", "https://localhost:" + other_port + "/landing", true, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t other_seen = other.Requests().size();
    const TestDevice device(
        {Redirect("/mgmt/tm/ltm/virtual/", c.location), Route{"GET", "/landing", false, {Answer{.body = "landed"}}}});
    Result<device::Answer> answer = Send(ClientAt(device.address()), "GET", "mgmt/tm/ltm/virtual/");
    ASSERT_TRUE(answer) << answer.error().text;
    EXPECT_EQ(answer->body.view(), "landed");
    const auto requests = device.Requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests[0].Header("Authorization"), "Basic YWRtaW46c2VjcmV0");
    const auto other_requests = other.Requests();
    ASSERT_EQ(other_requests.size(), other_seen + (c.lands_on_other ? 1 : 0));
    const auto& landing = c.lands_on_other ? other_requests.back() : requests.back();
    EXPECT_EQ(landing.path, "/landing");
    EXPECT_EQ(landing.Header("Authorization"), c.want_authorization);
  }
}

TEST(Exchange, RefusesARedirectToPlainHttp) {
  const TestDevice device({});
  const TestDevice redirecting({Redirect("/mgmt/tm/ltm/virtual/", "http://" + device.address() + "/landing")});
  const Result<device::Answer> answer = Send(ClientAt(redirecting.address()), "GET", "mgmt/tm/ltm/virtual/");
  ExpectCurlError(answer, "Get \"https://" + redirecting.address() + "/mgmt/tm/ltm/virtual/\": ", "\"http\"");
  EXPECT_EQ(redirecting.Requests().size(), 1u);
  EXPECT_EQ(device.ConnectionsAccepted(), 0);
}

TEST(Exchange, RefusesAnUntrustedCertificate) {
  const TestDevice device({}, TestDevice::Options{.untrusted_certificate = true});
  const Result<device::Answer> answer = Send(ClientAt(device.address()), "POST", "/mgmt/tm/transaction", "{}");
  ExpectCurlError(answer, "Post \"https://" + device.address() + "/mgmt/tm/transaction\": ", "SSL certificate problem");
  EXPECT_EQ(device.ConnectionsAccepted(), 1);
  EXPECT_TRUE(device.Requests().empty());
}

TEST(Exchange, ReportsAConnectionFailure) {
  // Port 1 on the loopback has nothing listening.
  const Result<device::Answer> answer = Send(ClientAt("127.0.0.1:1"), "GET", "mgmt/tm/ltm/virtual/");
  ExpectCurlError(answer, "Get \"https://127.0.0.1:1/mgmt/tm/ltm/virtual/\": ", "Failed to connect");
}

TEST(Exchange, IgnoresProxySettingsInTheEnvironment) {
  const TestDevice device({Route{"GET", "/mgmt/tm/ltm/virtual/", false, {Answer{.body = "direct"}}}});
  // The device runs in a process of its own: no other thread here reads the environment meanwhile.
  for (const char* name : {"https_proxy", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"}) {
    setenv(name, "http://127.0.0.1:1", 1);  // NOLINT(concurrency-mt-unsafe): see above
  }
  Result<device::Answer> answer = Send(ClientAt(device.address()), "GET", "mgmt/tm/ltm/virtual/");
  for (const char* name : {"https_proxy", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"}) {
    unsetenv(name);  // NOLINT(concurrency-mt-unsafe): see above
  }
  ASSERT_TRUE(answer) << answer.error().text;
  EXPECT_EQ(answer->body.view(), "direct");
}

TEST(Exchange, UsesOneConnectionForASequence) {
  const TestDevice device({Route{"GET", "/mgmt/tm/ltm/", true, {Answer{.body = "{}"}}},
                           Route{"POST", "/mgmt/tm/transaction", false, {Answer{.body = "{}"}}}});
  const device::DeviceClient client = ClientAt(device.address());
  const device::DeviceClient bound = client.BoundTo("7");
  ASSERT_TRUE(Send(client, "POST", "/mgmt/tm/transaction", "{}"));
  for (const char* path : {"mgmt/tm/ltm/virtual/", "mgmt/tm/ltm/pool/a/members/", "mgmt/tm/ltm/virtual/?x=1"}) {
    Result<device::Answer> answer = Send(bound, "GET", path);
    ASSERT_TRUE(answer) << answer.error().text;
  }
  EXPECT_EQ(device.Requests().size(), 4u);
  EXPECT_EQ(device.ConnectionsAccepted(), 1);
}

}  // namespace

// Tests of request forming: URL joining, basic credentials, headers and body.
#include "device/request.hpp"

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "support/curl_texts.hpp"

namespace {

using device::Headers;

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
  const device::DeviceClient unbound("https://10.0.0.1/", "admin", "", {});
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
      {"transaction start", unbound, "POST", "/mgmt/tm/transaction", "{}", "https://10.0.0.1/mgmt/tm/transaction",
       {{"Accept", "application/json"}, {"Authorization", "Basic YWRtaW46"}}, "{}\n"},
      {"bound listing", bound, "GET", "mgmt/tm/ltm/virtual/", std::nullopt, "https://10.0.0.1/mgmt/tm/ltm/virtual/",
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
    const device::DeviceClient client(c.base, "admin", "admin", {});
    Result<device::Request> request = device::FormRequest(client, "GET", "mgmt/tm/ltm/virtual/", std::nullopt);
    ASSERT_FALSE(request);
    EXPECT_EQ(request.error().text, c.want);
  }
}

}  // namespace

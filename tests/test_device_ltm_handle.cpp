// Tests of the LTM listings against the scripted device: the requests of a bound client, the
// decoded lists, one connection for a whole run, and every error text of a listing.
#include "device/ltm_handle.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "device/transaction.hpp"
#include "support/curl_texts.hpp"
#include "support/device_clients.hpp"
#include "support/paths.hpp"
#include "support/test_device.hpp"

namespace {

using testing_support::Answer;
using testing_support::ClientAt;
using testing_support::Json;
using testing_support::ReadFixture;
using testing_support::Route;
using testing_support::TestDevice;
using testing_support::Typed;

// simdjson's text for a body that is no JSON at all (an HTML page, a bare word).
constexpr const char* kNotJson =
    "The JSON document has an improper structure: missing or superfluous commas, braces, missing keys, etc.";

template <class List>
std::vector<std::string> Names(const List& list) {
  std::vector<std::string> names;
  names.reserve(list.items.size());
  for (const auto& item : list.items) names.push_back(item.name);
  return names;
}

TEST(LtmHandle, ListsThroughTheTransactionOnOneConnection) {
  const TestDevice device({
      Route{"POST", "/mgmt/tm/transaction", false, {Json(ReadFixture("transaction-started-11.5.json"))}},
      Route{"GET", "/mgmt/tm/ltm/virtual/", false, {Json(ReadFixture("virtual-list-17.1.json"))}},
      Route{"GET",
            "/mgmt/tm/ltm/virtual/?expandSubcollections=true",
            false,
            {Json(ReadFixture("virtual-list-common-14.1.json"))}},
      Route{"GET",
            "/mgmt/tm/ltm/pool/~Common~shop_pool/members/",
            false,
            {Json(ReadFixture("pool-members-fqdn-ipv6-16.0.json"))}},
      Route{"GET",
            "/mgmt/tm/ltm/pool/~DMZ~billing-qa_443_pool/members/",
            false,
            {Json(ReadFixture("pool-members-partition-routedomain.json"))}},
  });
  Result<device::DeviceClient> bound = device::BeginTransaction(ClientAt(device.address()));
  ASSERT_TRUE(bound) << bound.error().text;
  const device::LtmHandle handle(*bound);
  // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): the copy is what this test checks
  const device::LtmHandle copy = handle;
  EXPECT_EQ(&copy.client().session(), &handle.client().session());
  EXPECT_EQ(copy.client().transaction_id(), "1412000123");

  Result<device::VirtualServerList> plain = device::ListVirtualServers(handle);
  ASSERT_TRUE(plain) << plain.error().text;
  EXPECT_EQ(Names(*plain), (std::vector<std::string>{"dns", "http", "https"}));

  Result<device::VirtualServerList> expanded = device::ListExpandedVirtualServers(copy);
  ASSERT_TRUE(expanded) << expanded.error().text;
  ASSERT_FALSE(expanded->items.empty());
  EXPECT_EQ(expanded->items.front().name, "web_vs");

  Result<device::PoolMemberList> members = device::ListPoolMembers(handle, "/Common/shop_pool");
  ASSERT_TRUE(members) << members.error().text;
  EXPECT_EQ(Names(*members),
            (std::vector<std::string>{"192.0.2.8:8080", "_auto_198.51.100.78:80", "_auto_2001.db8.10..2e:80",
                                      "api.example.org:8080", "shop.example.com:80"}));
  Result<device::PoolMemberList> dmz = device::ListPoolMembers(handle, "/DMZ/billing-qa_443_pool");
  ASSERT_TRUE(dmz) << dmz.error().text;
  EXPECT_EQ(Names(*dmz), (std::vector<std::string>{"billing01-qa:443", "billing02-qa:443"}));

  const auto requests = device.Requests();
  ASSERT_EQ(requests.size(), 5u);
  EXPECT_EQ(requests[0].Header("X-F5-REST-Coordination-Id"), std::nullopt);
  for (size_t i = 1; i < requests.size(); ++i) {
    SCOPED_TRACE(requests[i].path);
    EXPECT_EQ(requests[i].method, "GET");
    EXPECT_EQ(requests[i].body, "");
    EXPECT_EQ(requests[i].Header("X-F5-REST-Coordination-Id"), "1412000123");
    EXPECT_EQ(requests[i].Header("Authorization"), "Basic YWRtaW46c2VjcmV0");
    EXPECT_EQ(requests[i].Header("Accept"), "application/json");
  }
  EXPECT_EQ(device.ConnectionsAccepted(), 1);
}

TEST(LtmHandle, SendsTheIdOfATransactionWithoutTransId) {
  const TestDevice device({
      Route{"POST", "/mgmt/tm/transaction", false, {Json(R"({"state":"STARTED"})")}},
      Route{"GET", "/mgmt/tm/ltm/virtual/", false, {Json(R"({"items":[]})")}},
  });
  Result<device::DeviceClient> bound = device::BeginTransaction(ClientAt(device.address()));
  ASSERT_TRUE(bound) << bound.error().text;
  Result<device::VirtualServerList> listed = device::ListVirtualServers(device::LtmHandle(*bound));
  ASSERT_TRUE(listed) << listed.error().text;
  const auto requests = device.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].Header("X-F5-REST-Coordination-Id"), "0");
}

TEST(LtmHandle, NamesThePoolByOneSegmentOnTheWire) {
  struct Case {
    const char* name;
    const char* pool;
    const char* want_path;
  };
  const Case cases[] = {
      {"partition and folder", "/part1/f1/pool_a", "/mgmt/tm/ltm/pool/~part1~f1~pool_a/members/"},
      {"bare name", "pool_a", "/mgmt/tm/ltm/pool/pool_a/members/"},
      {"no pool", "", "/mgmt/tm/ltm/pool//members/"},
      {"parent steps and a query", "../../virtual?x=1", "/mgmt/tm/ltm/pool/..~..~virtual%3Fx%3D1/members/"},
      {"lone parent step", "..", "/mgmt/tm/ltm/pool/%2E%2E/members/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TestDevice device({Route{"GET", "/mgmt/tm/ltm/pool/", true, {Json(R"({"items":[{"name":"m"}]})")}}});
    Result<device::PoolMemberList> members =
        device::ListPoolMembers(device::LtmHandle(ClientAt(device.address()).BoundTo("3")), c.pool);
    ASSERT_TRUE(members) << members.error().text;
    const auto requests = device.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, c.want_path);
  }
}

TEST(LtmHandle, ReportsListingErrors) {
  struct Case {
    const char* name;
    Answer answer;
    std::string want;
  };
  const Case cases[] = {
      {"404 device error", Json(ReadFixture("error-404-virtual-in-folder.json"), 404),
       "01020036:3: The requested Virtual Server (/TENANT_A/app_one/app_vs1) was not found. (code: 404)"},
      {"device error under an HTML type", Typed("text/html", ReadFixture("error-500-mcpd-lost.json"), 500),
       "The connection to mcpd has been lost, try again. (code: 500)"},
      {"device error without a type", Answer{.status = 401, .body = ReadFixture("error-401-no-auth-header-17.1.json")},
       "Authorization failed: no user authentication header or token detected. "
       "Uri:http://localhost:8100/mgmt/tm/ltm/virtual Referrer:198.51.100.3 Sender:198.51.100.3 (code: 401)"},
      {"404 with an HTML body", Typed("text/html", ReadFixture("error-404-page.html"), 404),
       std::string("failed to decode request error: ") + kNotJson},
      {"known key of another kind", Json(R"({"items":[{"name":"vs","connectionLimit":"10"}]})"),
       "items[0].connectionLimit: expected integer, got string"},
      {"not JSON", Typed("text/plain", "OK"), kNotJson},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TestDevice device({Route{"GET", "/mgmt/tm/ltm/virtual/", false, {c.answer}}});
    Result<device::VirtualServerList> listed =
        device::ListVirtualServers(device::LtmHandle(ClientAt(device.address()).BoundTo("3")));
    ASSERT_FALSE(listed);
    EXPECT_EQ(listed.error().text, c.want);
    EXPECT_EQ(device.Requests().size(), 1u);
  }
}

TEST(LtmHandle, PassesTheExchangeErrorUnchanged) {
  const device::LtmHandle handle(ClientAt("127.0.0.1:1").BoundTo("3"));
  Result<device::PoolMemberList> members = device::ListPoolMembers(handle, "/Common/p");
  ASSERT_FALSE(members);
  const std::string prefix = "Get \"https://127.0.0.1:1/mgmt/tm/ltm/pool/~Common~p/members/\": ";
  ASSERT_TRUE(members.error().text.starts_with(prefix)) << members.error().text;
  EXPECT_NE(members.error().text.find("Failed to connect"), std::string::npos) << members.error().text;
}

TEST(LtmHandle, RefusesAnAddressThatIsNoUrl) {
  const device::LtmHandle handle(testing_support::OpenClient("https://10.0.0.1 x", "admin", "a").BoundTo("3"));
  Result<device::VirtualServerList> listed = device::ListVirtualServers(handle);
  ASSERT_FALSE(listed);
  EXPECT_EQ(listed.error().text,
            std::string("failed to create F5 authenticated request: ") + testing_support::kCurlBlankInUrl);
}

TEST(LtmHandle, ReadsGzipAnswers) {
  Answer compressed = Json(ReadFixture("virtual-list-partitions-folders.json"));
  compressed.gzip = true;
  const TestDevice device({Route{"GET", "/mgmt/tm/ltm/virtual/", false, {compressed}}});
  Result<device::VirtualServerList> listed =
      device::ListVirtualServers(device::LtmHandle(ClientAt(device.address()).BoundTo("3")));
  ASSERT_TRUE(listed) << listed.error().text;
  EXPECT_EQ(Names(*listed), (std::vector<std::string>{"serviceMain", "serviceMain", "serviceMain", "shop_redirect_vs",
                                                      "shop_vs", "serviceMain", "serviceMain-Redirect"}));
  const auto requests = device.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].Header("Accept-Encoding"), "gzip");
}

}  // namespace

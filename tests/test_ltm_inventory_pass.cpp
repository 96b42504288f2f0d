// Tests of the inventory pass's rows against the scripted device: one row per virtual server in
// the listing's order, one member listing per server with a pool, and the first failed listing.
#include "ltm/inventory_pass.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/device_clients.hpp"
#include "support/paths.hpp"
#include "support/test_device.hpp"

namespace {

using testing_support::Answer;
using testing_support::ReadFixture;
using testing_support::Route;
using testing_support::TestDevice;

using Row = std::vector<std::string>;

device::LtmHandle HandleAt(const std::string& address) { return testing_support::HandleAt(address); }

Answer Json(int status, std::string body) {
  return Answer{.status = status, .headers = {{"Content-Type", "application/json"}}, .body = std::move(body)};
}

// The false asks for exactly this path. The routes below that pass true instead take every path
// that starts with theirs, which is how one route can serve the member listings of all pools.
Route Get(std::string path, Answer answer) { return Route{"GET", std::move(path), false, {std::move(answer)}}; }

// Columns A to L, named one by one rather than through the record's field table.
Row Columns(const ltm::InventoryRow& r) {
  return {r.partition, r.name,      r.destination,  r.description, r.source,    r.ip_protocol,
          r.profiles,  r.pool_name, r.pool_members, r.snat_type,   r.snat_pool, r.irules};
}

// Gives the requests in the order the device received them, as method and path. Comparing the
// whole list checks at once which requests were made, how many, and in what order.
std::vector<std::string> Targets(const TestDevice& device) {
  std::vector<std::string> targets;
  for (const auto& request : device.Requests()) targets.push_back(request.method + " " + request.path);
  return targets;
}

// The device gives this same answer for each pool, so the members column cannot show which pool
// was asked for; the request targets have to show that.
constexpr const char* kMembers = "billing01-qa:443 billing02-qa:443";  // pool-members-partition-routedomain.json

// Checks each listing twice over: by the rows that come back, and by the requests the device saw
// while they were built.
TEST(ReadInventoryRows, OneRowPerServerWithItsPoolsMembers) {
  struct Case {
    const char* listing;
    std::vector<Row> rows;
    std::vector<std::string> targets;
  };
  // A server without a pool keeps its row but causes no member request: the first listing has
  // seven servers and five member requests, as the two redirect servers have no pool. The row
  // shows the pool's last path segment, while the request needs the full path with "~" for each
  // slash, so the several pools named web_pool are told apart by partition and folder. The
  // profiles column is empty throughout, because this pass does not fill it.
  const Case cases[] = {
      {"virtual-list-partitions-folders.json",
       {
           {"Tenant_A", "serviceMain", "192.0.2.46:80", "App_1", "0.0.0.0/0", "tcp", "", "web_pool", kMembers,
            "automap", "", ""},
           {"Monitor_Tenant", "serviceMain", "192.0.2.40:80", "App_1", "0.0.0.0/0", "tcp", "", "web_pool", kMembers,
            "automap", "", ""},
           {"Tenant_B", "serviceMain", "192.0.2.45:80", "App_1", "0.0.0.0/0", "tcp", "", "web_pool", kMembers,
            "automap", "", ""},
           {"Tenant_B", "shop_redirect_vs", "198.51.100.101:80", "", "0.0.0.0/0", "tcp", "", "", "", "automap", "",
            "_sys_https_redirect"},
           {"Tenant_B", "shop_vs", "198.51.100.101:443", "", "0.0.0.0/0", "tcp", "", "shop_pool", kMembers, "automap",
            "", ""},
           {"Tenant_C", "serviceMain", "198.51.100.13:443", "A1", "0.0.0.0/0", "tcp", "", "web_pool", kMembers,
            "automap", "", ""},
           {"Tenant_C", "serviceMain-Redirect", "198.51.100.13:80", "A1", "0.0.0.0/0", "tcp", "", "", "", "automap", "",
            "_sys_https_redirect"},
       },
       {"GET /mgmt/tm/ltm/virtual/", "GET /mgmt/tm/ltm/pool/~Tenant_A~App_1~web_pool/members/",
        "GET /mgmt/tm/ltm/pool/~Monitor_Tenant~App_1~web_pool/members/",
        "GET /mgmt/tm/ltm/pool/~Tenant_B~App_1~web_pool/members/",
        "GET /mgmt/tm/ltm/pool/~Tenant_B~shop.app~shop_pool/members/",
        "GET /mgmt/tm/ltm/pool/~Tenant_C~A1~web_pool/members/"}},
      {"virtual-list-common-14.1.json",
       {
           {"Common", "web_vs", "192.0.2.12:80", "", "0.0.0.0/0", "tcp", "", "web_pool", kMembers, "none", "", ""},
           {"Common", "vs-tcp-8443.QA7XK2.svc-out-perf.example.net-out-198.51.100.250", "198.51.100.250:8443",
            "QA7XK2.svc-out-perf.example.net-out-198.51.100.250-8443", "0.0.0.0/0", "tcp", "",
            "pool-tcp-8443.QA7XK2.svc-out-perf.example.net-out-198.51.100.250", kMembers, "automap", "", "SNAT-41"},
           {"Common", "vs-tcp-9101-Proj-1-Unit-1-192.0.2.31", "192.0.2.31:80", "", "0.0.0.0/0", "tcp", "",
            "pool-tcp-9101-Proj-1-Unit-1-192.0.2.31", kMembers, "none", "", ""},
           {"Common", "vs-tcp-9105-Proj-5-Unit-5-192.0.2.35", "192.0.2.35:9105", "vs-tcp-9105-Proj-5-Unit-5-192.0.2.35",
            "0.0.0.0/0", "tcp", "", "pool-tcp-9105-Proj-5-Unit-5-192.0.2.35", kMembers, "automap", "",
            "SNAT-192-0-2.tcl"},
           {"Common", "vs-tcp-9210-Lab-2-Lab-2-198.51.100.139", "198.51.100.139:9210",
            "vs-tcp-9210-Lab-2-Lab-2-198.51.100.139", "0.0.0.0/0", "tcp", "",
            "pool-tcp-9210-Lab-2-Lab-2-198.51.100.139", kMembers, "snat", "snatpool_lab", "SNAT-192-0-2.tcl"},
           {"Common", "vs_tcp_80_web01.example.net_192.0.2.141", "192.0.2.141:80",
            "vs_tcp_80_web01.example.net_192.0.2.0", "0.0.0.0/0", "tcp", "", "pl_web-pool141", kMembers, "automap", "",
            ""},
           {"Common", "vs_tcp_80_web01.example.net_198.51.100.141", "198.51.100.141:8220",
            "vs_tcp_80_web01.example.net_192.0.2.0", "0.0.0.0/0", "tcp", "", "pl_web-pool221", kMembers, "automap", "",
            ""},
       },
       {"GET /mgmt/tm/ltm/virtual/", "GET /mgmt/tm/ltm/pool/~Common~web_pool/members/",
        "GET /mgmt/tm/ltm/pool/~Common~pool-tcp-8443.QA7XK2.svc-out-perf.example.net-out-198.51.100.250/members/",
        "GET /mgmt/tm/ltm/pool/~Common~pool-tcp-9101-Proj-1-Unit-1-192.0.2.31/members/",
        "GET /mgmt/tm/ltm/pool/~Common~pool-tcp-9105-Proj-5-Unit-5-192.0.2.35/members/",
        "GET /mgmt/tm/ltm/pool/~Common~pool-tcp-9210-Lab-2-Lab-2-198.51.100.139/members/",
        "GET /mgmt/tm/ltm/pool/~Common~pl_web-pool141/members/",
        "GET /mgmt/tm/ltm/pool/~Common~pl_web-pool221/members/"}},
      {"virtual-list-select-subpath.json",
       {
           {"Tenant_A", "", "", "", "", "", "", "web_pool", kMembers, "", "", ""},
           {"Tenant_B", "", "", "", "", "", "", "web_pool2", kMembers, "", "", ""},
       },
       {"GET /mgmt/tm/ltm/virtual/", "GET /mgmt/tm/ltm/pool/~Tenant_A~A1~web_pool/members/",
        "GET /mgmt/tm/ltm/pool/~Tenant_B~A2~web_pool2/members/"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.listing);
    // A new device for each case starts with an empty request log, so the targets of one listing
    // cannot run into those of the next.
    const TestDevice device({
        Get("/mgmt/tm/ltm/virtual/", Json(200, ReadFixture(c.listing))),
        Route{"GET", "/mgmt/tm/ltm/pool/", true, {Json(200, ReadFixture("pool-members-partition-routedomain.json"))}},
    });
    Result<std::vector<ltm::InventoryRow>> rows = ltm::ReadInventoryRows(HandleAt(device.address()));
    // This has to be an ASSERT, since the rows are read right below and a failed result holds
    // none. It leaves the whole test, so the listings after a failed one are not tried.
    ASSERT_TRUE(rows) << rows.error().text;
    std::vector<Row> got;
    for (const ltm::InventoryRow& row : *rows) got.push_back(Columns(row));
    EXPECT_EQ(got, c.rows);
    // The server listing comes first, followed by one member request per server with a pool, in
    // the order of the listing.
    EXPECT_EQ(Targets(device), c.targets);
    // The server listing must carry the coordination id just as the member listings do. No id is
    // passed to the pass itself, so it can come from nowhere but the handle.
    for (const auto& request : device.Requests()) {
      EXPECT_EQ(request.Header("X-F5-REST-Coordination-Id"), "1412000123") << request.path;
    }
  }
}

TEST(ReadInventoryRows, AServerListWithoutItemsGivesNoRows) {
  const TestDevice device({Get("/mgmt/tm/ltm/virtual/", Json(200, ReadFixture("pool-single-11.5.json")))});
  Result<std::vector<ltm::InventoryRow>> rows = ltm::ReadInventoryRows(HandleAt(device.address()));
  ASSERT_TRUE(rows) << rows.error().text;
  // A missing list counts as an empty one: the result is a success with no rows, not an error.
  EXPECT_TRUE(rows->empty());
  // With no servers there is no pool to ask about, so the one request is the listing itself.
  EXPECT_EQ(Targets(device), std::vector<std::string>{"GET /mgmt/tm/ltm/virtual/"});
}

// The first failed listing ends the pass: its error, no rows, and no further request.
TEST(ReadInventoryRows, StopsAtTheFirstFailedListing) {
  struct Case {
    const char* name;
    std::vector<Route> routes;
    std::string error;
    std::vector<std::string> targets;
  };
  // In the second case the exact route answers for web_pool, and the wider route then fails the
  // next pool with 404. That error names shop_pool although another pool was asked for, because
  // the text is the device's own and is passed on as it came. In the third case the status is 200
  // but ratio is a string, so the failure arises in reading the answer, and its text gives the
  // place of the bad value, items[0].ratio.
  const Case cases[] = {
      {"server listing",
       {Get("/mgmt/tm/ltm/virtual/", Json(500, ReadFixture("error-500-mcpd-lost.json")))},
       "The connection to mcpd has been lost, try again. (code: 500)",
       {"GET /mgmt/tm/ltm/virtual/"}},
      {"second member listing",
       {Get("/mgmt/tm/ltm/virtual/", Json(200, ReadFixture("virtual-list-common-14.1.json"))),
        Get("/mgmt/tm/ltm/pool/~Common~web_pool/members/",
            Json(200, ReadFixture("pool-members-partition-routedomain.json"))),
        Route{"GET", "/mgmt/tm/ltm/pool/", true, {Json(404, ReadFixture("error-404-pool-common.json"))}}},
       "01020036:3: The requested Pool (/Common/shop_pool) was not found. (code: 404)",
       {"GET /mgmt/tm/ltm/virtual/", "GET /mgmt/tm/ltm/pool/~Common~web_pool/members/",
        "GET /mgmt/tm/ltm/pool/~Common~pool-tcp-8443.QA7XK2.svc-out-perf.example.net-out-198.51.100.250/members/"}},
      {"member answer of another kind",
       {Get("/mgmt/tm/ltm/virtual/", Json(200, ReadFixture("virtual-list-select-subpath.json"))),
        Route{"GET", "/mgmt/tm/ltm/pool/", true, {Json(200, R"({"items":[{"name":"m","ratio":"1"}]})")}}},
       "items[0].ratio: expected integer, got string",
       {"GET /mgmt/tm/ltm/virtual/", "GET /mgmt/tm/ltm/pool/~Tenant_A~A1~web_pool/members/"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The routes belong to the case, because each one fails at a different point of the pass.
    const TestDevice device(c.routes);
    Result<std::vector<ltm::InventoryRow>> rows = ltm::ReadInventoryRows(HandleAt(device.address()));
    // A success would hold no error to read, so the test must stop here rather than go on to the
    // text.
    ASSERT_FALSE(rows);
    EXPECT_EQ(rows.error().text, c.error);
    // The list must end with the request that failed. In the second case the listing's seven
    // servers all have pools and would lead to eight requests, yet three are expected; in the
    // third, the second server's pool is never asked for.
    EXPECT_EQ(Targets(device), c.targets);
  }
}

}  // namespace

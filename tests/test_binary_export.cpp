// End-to-end tests of the export: the built ltm-export against the scripted device over verified
// TLS (the test CA trusted in a private mount namespace), the workbook read back by openpyxl, the
// exit status, both output streams and every request the device saw.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "support/device_script.hpp"
#include "support/openpyxl_reader.hpp"
#include "support/paths.hpp"
#include "support/run_binary.hpp"
#include "support/test_device.hpp"
#include "support/texts.hpp"
#include "workbook/workbook.hpp"

namespace {

using testing_support::Answer;
using testing_support::FatalText;
using testing_support::Json;
using testing_support::kColumnTitles;
using testing_support::MakeTempDir;
using testing_support::OpenpyxlView;
using testing_support::ReadFixture;
using testing_support::RecordedRequest;
using testing_support::Repeat;
using testing_support::Route;
using testing_support::RunResult;
using testing_support::TestCertificates;
using testing_support::TestDevice;
using testing_support::Text;

using Row = std::vector<std::string>;

constexpr const char* kTransactionId = "1617283940516273";        // transaction-started-12.1.json
constexpr const char* kAuthorization = "Basic YWRtaW46czNjcmV0";  // admin:s3cret

Route Post(std::string path, Answer answer) { return Route{"POST", std::move(path), false, {std::move(answer)}}; }
Route Get(std::string path, Answer answer) { return Route{"GET", std::move(path), false, {std::move(answer)}}; }
Route TransactionStarted() { return Post("/mgmt/tm/transaction", Json(ReadFixture("transaction-started-12.1.json"))); }

std::string Listing(const std::vector<std::string>& items) {
  std::string body = R"({"kind":"tm:ltm:virtual:virtualcollectionstate","items":[)";
  for (std::size_t i = 0; i < items.size(); ++i) body += (i > 0 ? "," : "") + items[i];
  return body + "]}";
}

std::string Members(const std::vector<std::string>& names) {
  std::string body = R"({"kind":"tm:ltm:pool:members:memberscollectionstate","items":[)";
  for (std::size_t i = 0; i < names.size(); ++i) {
    body += std::string(i > 0 ? "," : "") + R"({"name":")" + names[i] + R"(","partition":"Common","ratio":1})";
  }
  return body + "]}";
}

std::string Profiles(const std::vector<std::string>& names) {
  std::string items;
  for (std::size_t i = 0; i < names.size(); ++i) {
    items += std::string(i > 0 ? "," : "") + R"({"name":")" + names[i] + R"(","context":"all","partition":"Common"})";
  }
  return R"("profilesReference":{"link":"https://localhost/x","isSubcollection":true,"items":[)" + items + "]}";
}

// A virtual server record; `extra` holds further "key":value members.
std::string Server(const std::string& partition, const std::string& name, const std::string& extra = "") {
  return R"({"kind":"tm:ltm:virtual:virtualstate","name":")" + name + R"(","partition":")" + partition +
         R"(","connectionLimit":0,"enabled":true)" + (extra.empty() ? "" : "," + extra) + "}";
}

struct Export {
  RunResult run;
  std::vector<RecordedRequest> requests;
};

Export RunExport(TestDevice& device, const std::string& workbook_path, const std::string& password = "s3cret") {
  testing_support::RunOptions options;
  options.trust_ca = TestCertificates().ca_pem;
  options.cwd = std::filesystem::temp_directory_path();
  Export result;
  result.run =
      testing_support::RunBinary({"-a", device.address(), "-u", "admin", "-p", password, "-f", workbook_path}, options);
  result.requests = device.Requests();
  return result;
}

// The method and path of every request, in order.
std::vector<std::string> Targets(const std::vector<RecordedRequest>& requests) {
  std::vector<std::string> targets;
  targets.reserve(requests.size());
  for (const RecordedRequest& r : requests) targets.push_back(r.method + " " + r.path);
  return targets;
}

Row ReadRow(const OpenpyxlView& view, int row) {
  Row cells;
  for (char column = 'A'; column <= 'L'; ++column) {
    const auto cell = view.Cell("Sheet1", column + std::to_string(row));
    if (!cell) {
      cells.emplace_back("<no cell>");
    } else {
      cells.push_back(cell->type == "s" ? cell->value : "<" + cell->type + ">" + cell->value);
    }
  }
  return cells;
}

// Checks the workbook at `path` with openpyxl: one sheet "Sheet1", active, holding exactly `rows`
// (the header first) as text cells.
void ExpectWorkbook(const std::string& path, const std::vector<Row>& rows) {
  Result<OpenpyxlView> view = testing_support::ReadWithOpenpyxl(path);
  ASSERT_TRUE(view) << view.error().text;
  EXPECT_EQ(view->sheets, std::vector<std::string>{"Sheet1"});
  EXPECT_EQ(view->active, "Sheet1");
  EXPECT_TRUE(view->warnings.empty()) << view->warnings.front();
  EXPECT_EQ(view->Sheet("Sheet1").DifferenceFrom(rows), "");
}

class ExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = MakeTempDir();
    path_ = (dir_ / "inventory.xlsx").string();
  }
  std::filesystem::path dir_;
  std::string path_;
};

// Three servers: in a partition, in a folder of another partition, and named by bare names.
const std::string kWeb =
    Server("Common", "web_vs",
           R"("destination":"/Common/192.0.2.10:443","description":"Public web","source":"10.0.0.0/8",)"
           R"("ipProtocol":"tcp","pool":"/Common/web_pool","rules":["/Common/r1","/Common/r2"],)"
           R"("sourceAddressTranslation":{"type":"snat","pool":"/Common/snat_a"})");
const std::string kApi =
    Server("Prod", "api_vs",
           R"("destination":"/Prod/f1/198.51.100.20:8443","source":"0.0.0.0/0","ipProtocol":"udp",)"
           R"("pool":"/Prod/f1/api_pool","sourceAddressTranslation":{"type":"automap"})");
const std::string kFwd = Server("Prod", "fwd_vs",
                                R"("destination":"0.0.0.0:0","ipProtocol":"any","pool":"pool_c","rules":["/Prod/x"],)"
                                R"("sourceAddressTranslation":{"type":"none"})");

std::string WithProfiles(const std::string& server, const std::vector<std::string>& names) {
  return server.substr(0, server.size() - 1) + "," + Profiles(names) + "}";
}

TEST_F(ExportTest, ThreeServersFillTheirRowsInListingOrder) {
  TestDevice device({
      TransactionStarted(),
      Get("/mgmt/tm/ltm/virtual/", Json(Listing({kWeb, kApi, kFwd}))),
      Get("/mgmt/tm/ltm/pool/~Common~web_pool/members/", Json(Members({"192.0.2.21:80", "192.0.2.22:80"}))),
      Get("/mgmt/tm/ltm/pool/~Prod~f1~api_pool/members/", Json(Members({"10.0.0.5:53"}))),
      Get("/mgmt/tm/ltm/pool/pool_c/members/", Json(Members({}))),
      Get("/mgmt/tm/ltm/virtual/?expandSubcollections=true",
          Json(Listing({WithProfiles(kWeb, {"http", "clientssl", "tcp"}), WithProfiles(kApi, {"udp"}), kFwd}))),
  });
  const Export e = RunExport(device, path_);
  EXPECT_EQ(e.run.exit_status, 0);
  EXPECT_EQ(e.run.err, "");
  EXPECT_EQ(e.run.out, "");
  EXPECT_EQ(Targets(e.requests), (std::vector<std::string>{
                                     "POST /mgmt/tm/transaction",
                                     "GET /mgmt/tm/ltm/virtual/",
                                     "GET /mgmt/tm/ltm/pool/~Common~web_pool/members/",
                                     "GET /mgmt/tm/ltm/pool/~Prod~f1~api_pool/members/",
                                     "GET /mgmt/tm/ltm/pool/pool_c/members/",
                                     "GET /mgmt/tm/ltm/virtual/?expandSubcollections=true",
                                 }));
  // One transaction, opened before anything else and joined by every later request.
  ASSERT_EQ(e.requests.size(), 6u);
  EXPECT_EQ(e.requests[0].body, "{}\n");
  EXPECT_EQ(e.requests[0].Header("X-F5-REST-Coordination-Id"), std::nullopt);
  for (const RecordedRequest& r : e.requests) {
    SCOPED_TRACE(r.path);
    EXPECT_EQ(r.Header("Authorization"), kAuthorization);
    EXPECT_EQ(r.Header("Accept"), "application/json");
    if (&r != e.requests.data()) {
      EXPECT_EQ(r.Header("X-F5-REST-Coordination-Id"), kTransactionId);
    }
  }
  EXPECT_EQ(device.ConnectionsAccepted(), 1);

  ExpectWorkbook(path_,
                 {
                     kColumnTitles,
                     {"Common", "web_vs", "192.0.2.10:443", "Public web", "10.0.0.0/8", "tcp", "http clientssl tcp",
                      "web_pool", "192.0.2.21:80 192.0.2.22:80", "snat", "snat_a", "r1 r2"},
                     {"Prod", "api_vs", "198.51.100.20:8443", "", "0.0.0.0/0", "udp", "udp", "api_pool", "10.0.0.5:53",
                      "automap", "", ""},
                     {"Prod", "fwd_vs", "0.0.0.0:0", "", "", "any", "", "pool_c", "", "none", "", "x"},
                 });
}

TEST_F(ExportTest, TheWorkbookReadsWellWhenOpened) {
  TestDevice device({
      TransactionStarted(),
      Get("/mgmt/tm/ltm/virtual/", Json(Listing({kWeb, kApi, kFwd}))),
      Route{"GET", "/mgmt/tm/ltm/pool/", true, {Json(Members({"192.0.2.21:80"}))}},
      Get("/mgmt/tm/ltm/virtual/?expandSubcollections=true",
          Json(
              Listing({WithProfiles(kWeb, {"http", "clientssl", "serverssl", "tcp-wan-optimized", "tcp-lan-optimized"}),
                       kApi, kFwd}))),
  });
  ASSERT_EQ(RunExport(device, path_).run.exit_status, 0);
  Result<OpenpyxlView> view = testing_support::ReadWithOpenpyxl(path_);
  ASSERT_TRUE(view) << view.error().text;
  const auto& sheet = view->Sheet("Sheet1");
  EXPECT_EQ(sheet.freeze_panes, "A2");
  EXPECT_EQ(sheet.auto_filter, "A1:L4");
  for (char column = 'A'; column <= 'L'; ++column) {
    const std::string ref = column + std::string("1");
    EXPECT_TRUE(sheet.bold.contains(ref)) << ref;
    EXPECT_FALSE(sheet.bold.contains(column + std::string("2"))) << column;
    ASSERT_TRUE(sheet.column_widths.contains(std::string(1, column))) << column;
  }
  // Wide enough for the longest text, the profiles written by the second pass included.
  EXPECT_GE(sheet.column_widths.at("G"),
            std::string("http clientssl serverssl tcp-wan-optimized tcp-lan-optimized").size());
  EXPECT_GE(sheet.column_widths.at("B"), std::string("virtualservername").size());
  EXPECT_LE(sheet.column_widths.at("B"), 30);
}

TEST_F(ExportTest, RefusedCredentialsEndAfterTheTransactionStart) {
  TestDevice device({Post("/mgmt/tm/transaction",
                          Json(ReadFixture("error-401-login-failed.json"), 401, "F5 Authorization Required"))});
  const Export e = RunExport(device, path_, "wrong");
  EXPECT_EQ(e.run.exit_status, 1);
  EXPECT_EQ(FatalText(e.run.err),
            "cannot create request for starting a new transaction: Authentication failed. (code: 401)");
  EXPECT_EQ(e.run.out, "");
  EXPECT_EQ(Targets(e.requests), std::vector<std::string>{"POST /mgmt/tm/transaction"});
  // The start-up workbook is what the run leaves.
  ExpectWorkbook(path_, {});
}

TEST_F(ExportTest, ADeviceWithoutVirtualServers) {
  TestDevice device({
      TransactionStarted(),
      Get("/mgmt/tm/ltm/virtual/", Json(R"({"kind":"tm:ltm:virtual:virtualcollectionstate","selfLink":"x"})")),
      Get("/mgmt/tm/ltm/virtual/?expandSubcollections=true", Json(R"({"items":[]})")),
  });
  const Export e = RunExport(device, path_);
  EXPECT_EQ(e.run.exit_status, 0);
  EXPECT_EQ(e.run.err, "");
  EXPECT_EQ(Targets(e.requests), (std::vector<std::string>{"POST /mgmt/tm/transaction", "GET /mgmt/tm/ltm/virtual/",
                                                           "GET /mgmt/tm/ltm/virtual/?expandSubcollections=true"}));
  ExpectWorkbook(path_, {});
  Result<OpenpyxlView> view = testing_support::ReadWithOpenpyxl(path_);
  ASSERT_TRUE(view);
  EXPECT_EQ(view->Sheet("Sheet1").auto_filter, "");
  EXPECT_EQ(view->Sheet("Sheet1").freeze_panes, "");
}

TEST_F(ExportTest, AServerWithoutPoolGetsNoMemberListing) {
  const std::string redirect = Server(
      "Common", "redirect_vs", R"("destination":"/Common/192.0.2.10:80","rules":["/Common/_sys_https_redirect"])");
  TestDevice device({
      TransactionStarted(),
      Get("/mgmt/tm/ltm/virtual/", Json(Listing({redirect, kApi}))),
      Get("/mgmt/tm/ltm/pool/~Prod~f1~api_pool/members/", Json(Members({"10.0.0.5:53"}))),
      Get("/mgmt/tm/ltm/virtual/?expandSubcollections=true", Json(Listing({redirect, kApi}))),
  });
  const Export e = RunExport(device, path_);
  EXPECT_EQ(e.run.exit_status, 0) << e.run.err;
  EXPECT_EQ(Targets(e.requests), (std::vector<std::string>{"POST /mgmt/tm/transaction", "GET /mgmt/tm/ltm/virtual/",
                                                           "GET /mgmt/tm/ltm/pool/~Prod~f1~api_pool/members/",
                                                           "GET /mgmt/tm/ltm/virtual/?expandSubcollections=true"}));
  ExpectWorkbook(path_,
                 {
                     kColumnTitles,
                     {"Common", "redirect_vs", "192.0.2.10:80", "", "", "", "", "", "", "", "", "_sys_https_redirect"},
                     {"Prod", "api_vs", "198.51.100.20:8443", "", "0.0.0.0/0", "udp", "", "api_pool", "10.0.0.5:53",
                      "automap", "", ""},
                 });
}

TEST_F(ExportTest, ProfilesFollowTheirServerWhenTheListingChangedBetweenPasses) {
  const std::string a = Server("Common", "a_vs", R"("destination":"/Common/192.0.2.1:80")");
  const std::string b = Server("Common", "b_vs", R"("destination":"/Common/192.0.2.2:80")");
  const std::string c = Server("Common", "c_vs", R"("destination":"/Common/192.0.2.3:80")");
  const std::string created = Server("Common", "new_vs", R"("destination":"/Common/192.0.2.9:80")");
  TestDevice device({
      TransactionStarted(),
      Get("/mgmt/tm/ltm/virtual/", Json(Listing({a, b, c}))),
      // Before the second listing new_vs was created (listed first) and b_vs deleted.
      Get("/mgmt/tm/ltm/virtual/?expandSubcollections=true",
          Json(Listing(
              {WithProfiles(created, {"fastL4"}), WithProfiles(a, {"http", "tcp"}), WithProfiles(c, {"udp"})}))),
  });
  const Export e = RunExport(device, path_);
  EXPECT_EQ(e.run.exit_status, 0) << e.run.err;
  ExpectWorkbook(path_, {
                            kColumnTitles,
                            {"Common", "a_vs", "192.0.2.1:80", "", "", "", "http tcp", "", "", "", "", ""},
                            {"Common", "b_vs", "192.0.2.2:80", "", "", "", "", "", "", "", "", ""},
                            {"Common", "c_vs", "192.0.2.3:80", "", "", "", "udp", "", "", "", "", ""},
                        });
}

// A server is named by its partition, folder and name, whole texts: servers that share a name in
// one partition (applications deployed from templates, each with its own serviceMain in its own
// folder), names whose NULs would join two ways into one text, and names equal in the first 32767
// bytes that a cell holds each keep their own profiles when the device's list changed or turned
// between the two listings.
TEST_F(ExportTest, ServersAreMatchedByPartitionFolderAndName) {
  const auto in_folder = [](const std::string& folder) {
    return Server("T", "serviceMain", R"("subPath":")" + folder + R"(","destination":"/T/192.0.2.1:80")");
  };
  const std::string gone = Server("Common", "gone_vs", R"("destination":"/Common/192.0.2.9:80")");
  const std::string app1 = in_folder("app1");
  const std::string app2 = in_folder("app2");
  const std::string nul_partition = Server(R"(a\u0000b)", "c");
  const std::string nul_name = Server("a", R"(b\u0000c)");
  const std::string long_one = Server("Common", Repeat("v", 32767) + "-one");
  const std::string long_two = Server("Common", Repeat("v", 32767) + "-two");
  const Row gone_row = {"Common", "gone_vs", "192.0.2.9:80", "", "", "", "", "", "", "", "", ""};
  const auto app_row = [](const std::string& profiles) {
    return Row{"T", "serviceMain", "192.0.2.1:80", "", "", "", profiles, "", "", "", "", ""};
  };
  const auto bare_row = [](const std::string& partition, const std::string& name, const std::string& profiles) {
    return Row{partition, name, "", "", "", "", profiles, "", "", "", "", ""};
  };
  struct Case {
    const char* name;
    std::vector<std::string> first;     // the inventory's listing
    std::vector<std::string> expanded;  // the profiles listing
    std::vector<Row> rows;              // the finished workbook's, below the header
  };
  const Case cases[] = {
      {"a server deleted before two serviceMain servers",
       {gone, app1, app2},
       {WithProfiles(app1, {"http", "tcp"}), WithProfiles(app2, {"udp"})},
       {gone_row, app_row("http tcp"), app_row("udp")}},
      {"a server deleted before them, and the second serviceMain too",
       {gone, app1, app2},
       {WithProfiles(app1, {"http"})},
       {gone_row, app_row("http"), app_row("")}},
      {"two serviceMain servers listed the other way round",
       {app1, app2},
       {WithProfiles(app2, {"udp"}), WithProfiles(app1, {"http"})},
       {app_row("http"), app_row("udp")}},
      {"partition a\\0b with name c, and partition a with name b\\0c, listed the other way round",
       {nul_partition, nul_name},
       {WithProfiles(nul_name, {"udp"}), WithProfiles(nul_partition, {"http"})},
       {bare_row("a_x0000_b", "c", "http"), bare_row("a", "b_x0000_c", "udp")}},
      {"names equal in their first 32767 bytes, listed the other way round",
       {long_one, long_two},
       {WithProfiles(long_two, {"udp"}), WithProfiles(long_one, {"http"})},
       {bare_row("Common", Repeat("v", 32767), "http"), bare_row("Common", Repeat("v", 32767), "udp")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestDevice device({
        TransactionStarted(),
        Get("/mgmt/tm/ltm/virtual/", Json(Listing(c.first))),
        Get("/mgmt/tm/ltm/virtual/?expandSubcollections=true", Json(Listing(c.expanded))),
    });
    const Export e = RunExport(device, path_);
    EXPECT_EQ(e.run.exit_status, 0) << e.run.err;
    EXPECT_EQ(e.run.err, "");
    std::vector<Row> rows = {kColumnTitles};
    rows.insert(rows.end(), c.rows.begin(), c.rows.end());
    ExpectWorkbook(path_, rows);
  }
}

// A cell holds at most 32767 bytes: the names are cut there, at a character boundary, and the
// profiles still find the rows that show the cut names.
TEST_F(ExportTest, NamesLongerThanACellHoldsKeepTheirProfiles) {
  const std::string long_name = Server("Common", Repeat("\xc3\xa9", 20000), R"("destination":"/Common/192.0.2.1:80")");
  const std::string long_partition = Server(Repeat("p", 40000), "b_vs", R"("destination":"/Common/192.0.2.2:80")");
  TestDevice device({
      TransactionStarted(),
      Get("/mgmt/tm/ltm/virtual/", Json(Listing({long_name, long_partition}))),
      Get("/mgmt/tm/ltm/virtual/?expandSubcollections=true",
          Json(Listing({WithProfiles(long_name, {"http", "tcp"}), WithProfiles(long_partition, {"udp"})}))),
  });
  const Export e = RunExport(device, path_);
  EXPECT_EQ(e.run.exit_status, 0) << e.run.err;
  EXPECT_EQ(e.run.err, "");
  ExpectWorkbook(path_,
                 {
                     kColumnTitles,
                     {"Common", Repeat("\xc3\xa9", 16383), "192.0.2.1:80", "", "", "", "http tcp", "", "", "", "", ""},
                     {Repeat("p", 32767), "b_vs", "192.0.2.2:80", "", "", "", "udp", "", "", "", "", ""},
                 });
}

TEST_F(ExportTest, AFailedMemberListingLeavesTheStartupWorkbook) {
  TestDevice device({
      TransactionStarted(),
      Get("/mgmt/tm/ltm/virtual/", Json(Listing({kWeb, kApi}))),
      Get("/mgmt/tm/ltm/pool/~Common~web_pool/members/", Json(Members({"192.0.2.21:80"}))),
      Get("/mgmt/tm/ltm/pool/~Prod~f1~api_pool/members/", Json(ReadFixture("error-404-pool-common.json"), 404)),
  });
  const Export e = RunExport(device, path_);
  EXPECT_EQ(e.run.exit_status, 1);
  EXPECT_EQ(FatalText(e.run.err), "01020036:3: The requested Pool (/Common/shop_pool) was not found. (code: 404)");
  EXPECT_EQ(e.run.out, "");
  EXPECT_EQ(e.requests.size(), 4u);
  ExpectWorkbook(path_, {});
}

TEST_F(ExportTest, AFailedExpandedListingKeepsTheInventory) {
  TestDevice device({
      TransactionStarted(),
      Get("/mgmt/tm/ltm/virtual/", Json(Listing({kFwd}))),
      Get("/mgmt/tm/ltm/pool/pool_c/members/", Json(Members({}))),
      Get("/mgmt/tm/ltm/virtual/?expandSubcollections=true", Json(ReadFixture("error-500-mcpd-lost.json"), 500)),
  });
  const Export e = RunExport(device, path_);
  EXPECT_EQ(e.run.exit_status, 1);
  EXPECT_NE(FatalText(e.run.err).find(" (code: 500)"), std::string::npos) << e.run.err;
  ExpectWorkbook(path_,
                 {kColumnTitles, {"Prod", "fwd_vs", "0.0.0.0:0", "", "", "any", "", "pool_c", "", "none", "", "x"}});
}

// A device for a run whose saves fail: the transaction and the listings of one server, kFwd, with
// its pool's one member; no expanded listing.
std::vector<Route> UntilTheInventorySave() {
  return {TransactionStarted(), Get("/mgmt/tm/ltm/virtual/", Json(Listing({kFwd}))),
          Get("/mgmt/tm/ltm/pool/pool_c/members/", Json(Members({"m1"})))};
}

TEST_F(ExportTest, SaveFailuresEndTheRunAfterTheListings) {
  struct Case {
    const char* name;
    std::string path;
    std::string text;
  };
  const std::string missing = (dir_ / "missing" / "inventory.xlsx").string();
  const Case cases[] = {
      {"a folder that does not exist", missing, "open " + missing + ": No such file or directory"},
      {"a .csv path", (dir_ / "inventory.csv").string(), "unsupported workbook extension"},
      {"a path of 208 bytes", (dir_ / std::string(208 - dir_.string().size() - 1 - 5, 'x')).string() + ".xlsx",
       "file name length exceeds maximum limit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestDevice device(UntilTheInventorySave());
    const Export e = RunExport(device, c.path);
    EXPECT_EQ(e.run.exit_status, 1);
    EXPECT_EQ(e.run.out, c.text + "\n") << "the start-up workbook's failure";
    EXPECT_EQ(FatalText(e.run.err), c.text);
    EXPECT_EQ(Targets(e.requests), (std::vector<std::string>{"POST /mgmt/tm/transaction", "GET /mgmt/tm/ltm/virtual/",
                                                             "GET /mgmt/tm/ltm/pool/pool_c/members/"}));
    EXPECT_FALSE(std::filesystem::exists(c.path));
  }
  EXPECT_EQ(std::vector<std::filesystem::path>(std::filesystem::directory_iterator(dir_), {}).size(), 0u)
      << "a temporary file was left behind";
}

// A save whose write fails (under a file-size limit) and whose temporary file then cannot be
// removed (the preloaded library refuses it): the line says so and names the file left behind,
// the start-up save's on standard output and the inventory save's in the report.
TEST_F(ExportTest, ATemporaryFileThatCannotBeRemovedIsNamed) {
  const TestDevice device(UntilTheInventorySave());
  testing_support::RunOptions options;
  options.trust_ca = TestCertificates().ca_pem;
  options.cwd = std::filesystem::temp_directory_path();
  // AddressSanitizer, in the sanitizer build, accepts a library loaded before its own.
  options.env = {"LD_PRELOAD=" + testing_support::FailingRemovalsLibrary().string(),
                 "ASAN_OPTIONS=verify_asan_link_order=0", "PATH=/usr/sbin:/usr/bin:/sbin:/bin"};
  // Smaller than the empty workbook: every save's write fails.
  const RunResult run = testing_support::StartProgram({"prlimit", "--fsize=512", testing_support::ExportBinary(), "-a",
                                                       device.address(), "-u", "admin", "-p", "s3cret", "-f", path_},
                                                      options)
                            ->Wait();
  EXPECT_EQ(run.exit_status, 1) << "signal " << run.signal;
  const std::regex line("write " + path_ + R"(: File too large; remove ()" + dir_.string() +
                        R"(/\.inventory\.xlsx\.tmp-[A-Za-z0-9]{6}): Permission denied)");
  std::smatch startup;
  const std::string out = run.out.empty() ? "" : run.out.substr(0, run.out.size() - 1);
  ASSERT_TRUE(std::regex_match(out, startup, line)) << run.out;
  const std::string report = FatalText(run.err);
  std::smatch inventory;
  ASSERT_TRUE(std::regex_match(report, inventory, line)) << run.err;
  EXPECT_EQ(Targets(device.Requests()),
            (std::vector<std::string>{"POST /mgmt/tm/transaction", "GET /mgmt/tm/ltm/virtual/",
                                      "GET /mgmt/tm/ltm/pool/pool_c/members/"}));
  std::vector<std::string> named = {std::filesystem::path(startup[1].str()).filename().string(),
                                    std::filesystem::path(inventory[1].str()).filename().string()};
  std::sort(named.begin(), named.end());
  EXPECT_EQ(testing_support::EntryNames(dir_), named);
}

// A closed pipe (nobody reads it) on standard output or error, with a start-up save that fails (its
// folder does not exist): the start-up save's line is lost, the export goes on as far as it can and
// ends with its fatal report, the final save failing the same way; status 1 even when that report
// cannot be written.
TEST_F(ExportTest, ClosedPipesOnTheOutputStreams) {
  struct Case {
    const char* name;
    bool closed_stdout;
    bool closed_stderr;
    bool out_seen;  // the start-up save's failure on standard output
    bool err_seen;  // the fatal report on standard error
  };
  const Case cases[] = {
      {"standard output", true, false, false, true},
      {"standard error", false, true, true, false},
      {"both", true, true, false, false},
  };
  const std::string missing = (dir_ / "missing" / "inventory.xlsx").string();
  const std::string failure = "open " + missing + ": No such file or directory";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TestDevice device(UntilTheInventorySave());
    testing_support::RunOptions options;
    options.trust_ca = TestCertificates().ca_pem;
    options.cwd = std::filesystem::temp_directory_path();
    options.closed_stdout = c.closed_stdout;
    options.closed_stderr = c.closed_stderr;
    const RunResult run =
        testing_support::RunBinary({"-a", device.address(), "-u", "admin", "-p", "s3cret", "-f", missing}, options);
    EXPECT_EQ(run.exit_status, 1) << "signal " << run.signal;
    EXPECT_EQ(run.out, c.out_seen ? failure + "\n" : "");
    if (c.err_seen) {
      EXPECT_EQ(FatalText(run.err), failure);
    } else {
      EXPECT_EQ(run.err, "");
    }
    EXPECT_EQ(Targets(device.Requests()),
              (std::vector<std::string>{"POST /mgmt/tm/transaction", "GET /mgmt/tm/ltm/virtual/",
                                        "GET /mgmt/tm/ltm/pool/pool_c/members/"}));
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir_)) << "something was written";
}

// A device's texts reach the report with every terminal control in them written visibly, the tab
// included, and every character that reorders or hides the rest of the line, both in the reason
// phrase of an error answer and in the message of its JSON error record: nothing a device sends
// can clear the screen, retitle the window, write a fake cause over the real one or turn a name
// around.
TEST_F(ExportTest, DeviceTextsReachTheReportWithoutTerminalControls) {
  struct Case {
    const char* name;
    std::vector<Route> routes;
    std::string report;
  };
  Answer page = testing_support::Typed("text/html", "<html/>", 503);
  page.reason =
      "Busy\x1b]0;owned\x07\x1b[2J\x1b[1;1H\x08\x7f\x9b"
      "2Jdone";
  auto with_code = [](int code) {
    return R"({"code":)" + std::to_string(code) +
           R"(,"message":"Busy\u001b]0;owned\u0007\u001b[2J\r2026/01/01 00:00:00 fake\u0008\u007f\u009b2J\u0001\tend"})";
  };
  const std::string shown = R"(Busy\x1b]0;owned\x07\x1b[2J\x0d2026/01/01 00:00:00 fake\x08\x7f\u009b2J\x01\x09end)";
  // Characters that reorder or hide the rest of the line: a pool name shown backwards by U+202E.
  const std::string reordering =
      R"({"code":404,"message":"pool \u202elanretni\u202c, \u2066isolated\u2069, \u200bhidden\u200f\u061c\ufeff"})";
  Answer tab_page = testing_support::Typed("text/html", "<html/>", 503);
  tab_page.reason = "Service\tUnavailable";
  const std::string start = "cannot create request for starting a new transaction: ";
  const Case cases[] = {
      {"reason phrase",
       {Post("/mgmt/tm/transaction", page)},
       start + R"(http response error: 503 Busy\x1b]0;owned\x07\x1b[2J\x1b[1;1H\x08\x7f\x9b2Jdone)"},
      {"message at the transaction start",
       {Post("/mgmt/tm/transaction", Json(with_code(401), 401))},
       start + shown + " (code: 401)"},
      {"message of a listing",
       {TransactionStarted(), Get("/mgmt/tm/ltm/virtual/", Json(with_code(500), 500))},
       shown + " (code: 500)"},
      {"reordering characters in a message",
       {TransactionStarted(), Get("/mgmt/tm/ltm/virtual/", Json(reordering, 404))},
       R"(pool \u202elanretni\u202c, \u2066isolated\u2069, \u200bhidden\u200f\u061c\ufeff (code: 404))"},
      {"a tab in a reason phrase",
       {Post("/mgmt/tm/transaction", tab_page)},
       start + R"(http response error: 503 Service\x09Unavailable)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestDevice device(c.routes);
    const Export e = RunExport(device, path_);
    EXPECT_EQ(e.run.exit_status, 1);
    EXPECT_EQ(FatalText(e.run.err), c.report);
    EXPECT_EQ(e.run.out, "");
  }
}

// Standard error closed when the run starts (`2>&-`, as some cron wrappers and daemons leave it):
// descriptor 2 would go to the next file or socket the program opens, and the fatal report into
// it. While the device holds its answer, the program's descriptor 2 is /dev/null; the report is
// lost there, and nothing else is touched: the device sees one request, the path keeps the start-up
// workbook whole, and nothing is left beside it.
TEST_F(ExportTest, ClosedStandardErrorIsDevNull) {
  const std::filesystem::path release = MakeTempDir() / "release";
  Route refused =
      Post("/mgmt/tm/transaction", Json(ReadFixture("error-401-login-failed.json"), 401, "F5 Authorization Required"));
  refused.answers.front().after_file = release.string();
  const TestDevice device({refused});
  testing_support::RunOptions options;
  options.trust_ca = TestCertificates().ca_pem;
  options.cwd = std::filesystem::temp_directory_path();
  options.no_stderr = true;
  auto running =
      testing_support::StartBinary({"-a", device.address(), "-u", "admin", "-p", "wrong", "-f", path_}, options);
  // The program itself (the trust store's wrapper execs it in the same process) has asked and its
  // start-up save is done; its standard output, a pipe, is open for as long as it runs.
  const std::filesystem::path fds = "/proc/" + std::to_string(running->pid()) + "/fd";
  while ((device.Requests().empty() || !std::filesystem::exists(path_)) && std::filesystem::exists(fds / "1")) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // The same file, not the same text: in a chroot the link shows the path from outside it.
  struct stat descriptor = {};
  struct stat null = {};
  ASSERT_EQ(stat((fds / "2").c_str(), &descriptor), 0) << "descriptor 2 is not open";
  ASSERT_EQ(stat("/dev/null", &null), 0);
  EXPECT_TRUE(descriptor.st_dev == null.st_dev && descriptor.st_ino == null.st_ino)
      << std::filesystem::read_symlink(fds / "2");
  std::ofstream(release) << "";
  const RunResult run = running->Wait();
  EXPECT_EQ(run.exit_status, 1) << "signal " << run.signal;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(Targets(device.Requests()), std::vector<std::string>{"POST /mgmt/tm/transaction"});
  EXPECT_EQ(testing_support::EntryNames(dir_), std::vector<std::string>{"inventory.xlsx"});
  ExpectWorkbook(path_, {});
}

// An allocation that fails on the road (here the records of a listing of 50,000 servers, while
// nothing smaller fails) ends the run like any other failure: one report line and status 1, the
// start-up workbook left at the path and nothing beside it. A sanitizer's allocator cannot sit
// under the preloaded one.
TEST_F(ExportTest, AnAllocationThatFailsEndsWithOneReport) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the failing allocator replaces the C library's, which AddressSanitizer replaces too";
#endif
  constexpr int kServers = 50000;
  std::vector<std::string> servers;
  servers.reserve(kServers);
  for (int i = 0; i < kServers; ++i)
    servers.push_back(R"({"name":"vs)" + std::to_string(i) + R"(","partition":"Common"})");
  const TestDevice device({TransactionStarted(), Get("/mgmt/tm/ltm/virtual/", Json(Listing(servers)))});
  testing_support::RunOptions options;
  options.trust_ca = TestCertificates().ca_pem;
  options.cwd = std::filesystem::temp_directory_path();
  // The listing's body is about 2 MB, and the JSON parser's index four times that; the records
  // alone need over 15 MB.
  options.env =
      std::vector<std::string>{"LD_PRELOAD=" + testing_support::FailingAllocationsLibrary().string(),
                               "LTM_TEST_FAIL_ALLOCATIONS_FROM=12000000", "PATH=/usr/sbin:/usr/bin:/sbin:/bin"};
  const RunResult run =
      testing_support::RunBinary({"-a", device.address(), "-u", "admin", "-p", "s3cret", "-f", path_}, options);
  EXPECT_EQ(run.exit_status, 1) << "signal " << run.signal << ": " << run.err;
  EXPECT_EQ(FatalText(run.err), "out of memory");
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(testing_support::EntryNames(dir_), std::vector<std::string>{"inventory.xlsx"});
  ExpectWorkbook(path_, {});
}

// The environment that makes the run's allocations fail as `settings` ("NAME=value" of the
// failing-allocation library) choose.
std::vector<std::string> FailingAllocations(std::vector<std::string> settings) {
  settings.push_back("LD_PRELOAD=" + testing_support::FailingAllocationsLibrary().string());
  settings.emplace_back("PATH=/usr/sbin:/usr/bin:/sbin:/bin");
  return settings;
}

// Every copy of the workbook's path fails in turn, with every later one: wherever it fails, in the
// start-up save or in a pass's save, while the temporary file may already exist, the run ends
// with the out-of-memory report (the start-up save's line for its own failure) and
// leaves nothing beside the workbook. The sweep ends with the first run in which no copy fails.
TEST_F(ExportTest, AnAllocationThatFailsInASaveLeavesNoTemporaryFile) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the failing allocator replaces the C library's, which AddressSanitizer replaces too";
#endif
  // A length that no other allocation of the run is likely to have; a copy of the path allocates
  // one byte more than its length.
  constexpr std::size_t kPathLength = 193;
  const std::string stem = (dir_ / "inventory-").string();
  ASSERT_LT(stem.size() + 5, kPathLength);
  const std::string path = stem + std::string(kPathLength - stem.size() - 5, 'x') + ".xlsx";
  const std::string name = std::filesystem::path(path).filename().string();
  const std::vector<Route> routes = {
      TransactionStarted(),
      Get("/mgmt/tm/ltm/virtual/", Json(Listing({kFwd}))),
      Get("/mgmt/tm/ltm/pool/pool_c/members/", Json(Members({"10.0.0.1:80"}))),
      Get("/mgmt/tm/ltm/virtual/?expandSubcollections=true", Json(Listing({WithProfiles(kFwd, {"tcp"})}))),
  };
  bool startup_save_failed = false;
  bool failed_after_the_listings = false;
  int after = 0;
  for (;; ++after) {
    ASSERT_LT(after, 200) << "the run never got through";
    SCOPED_TRACE("copies before the failing one: " + std::to_string(after));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directory(dir_);
    const TestDevice device(routes);
    testing_support::RunOptions options;
    options.trust_ca = TestCertificates().ca_pem;
    options.cwd = std::filesystem::temp_directory_path();
    options.env = FailingAllocations({"LTM_TEST_FAIL_ALLOCATIONS_OF=" + std::to_string(kPathLength + 1),
                                      "LTM_TEST_FAIL_ALLOCATIONS_AFTER=" + std::to_string(after)});
    const RunResult run =
        testing_support::RunBinary({"-a", device.address(), "-u", "admin", "-p", "s3cret", "-f", path}, options);
    const std::vector<std::string> entries = testing_support::EntryNames(dir_);
    EXPECT_TRUE(entries.empty() || entries == std::vector<std::string>{name})
        << testing::PrintToString(entries) << "\nout: " << run.out << "err: " << run.err;
    EXPECT_TRUE(run.out.empty() || run.out == "out of memory\n") << run.out;
    startup_save_failed = startup_save_failed || !run.out.empty();
    if (run.exit_status == 0 && run.out.empty()) break;
    if (run.exit_status == 0) continue;
    ASSERT_EQ(run.exit_status, 1) << "signal " << run.signal << ": " << run.err;
    EXPECT_EQ(FatalText(run.err), "out of memory");
    failed_after_the_listings = failed_after_the_listings || device.Requests().size() == 4;
  }
  EXPECT_TRUE(startup_save_failed);
  EXPECT_TRUE(failed_after_the_listings);
  Result<OpenpyxlView> view = testing_support::ReadWithOpenpyxl(path);
  ASSERT_TRUE(view) << view.error().text;
  EXPECT_EQ(ReadRow(*view, 2),
            (Row{"Prod", "fwd_vs", "0.0.0.0:0", "", "", "any", "tcp", "pool_c", "10.0.0.1:80", "none", "", "x"}));
}

// An answer body that cannot grow: the report says that memory ran out, not libcurl's word for the
// refused write ("Failure writing output to destination").
TEST_F(ExportTest, AnAnswerThatMemoryCannotHoldSaysSo) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the failing allocator replaces the C library's, which AddressSanitizer replaces too";
#endif
  constexpr int kServers = 20000;
  std::vector<std::string> servers;
  servers.reserve(kServers);
  for (int i = 0; i < kServers; ++i) servers.push_back(Server("Common", "vs" + std::to_string(i)));
  const TestDevice device({TransactionStarted(), Get("/mgmt/tm/ltm/virtual/", Json(Listing(servers)))});
  testing_support::RunOptions options;
  options.trust_ca = TestCertificates().ca_pem;
  options.cwd = std::filesystem::temp_directory_path();
  // The body, some 2 MB, grows on the heap up to 1 MiB; nothing else of the run needs 512 KiB.
  options.env = FailingAllocations({"LTM_TEST_FAIL_ALLOCATIONS_FROM=524288"});
  const RunResult run =
      testing_support::RunBinary({"-a", device.address(), "-u", "admin", "-p", "s3cret", "-f", path_}, options);
  EXPECT_EQ(run.exit_status, 1) << "signal " << run.signal << ": " << run.err;
  EXPECT_EQ(FatalText(run.err), "Get \"https://" + device.address() + "/mgmt/tm/ltm/virtual/\": out of memory");
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(testing_support::EntryNames(dir_), std::vector<std::string>{"inventory.xlsx"});
}

// The profiles pass reopens the rows its run saved; a listing none of whose servers has one (here a
// server of the same name in another partition, and one that is new) means that the device's
// servers changed between the listings: a fatal report, and the inventory stays. An empty listing
// is not that.
TEST_F(ExportTest, AProfilesListingThatNamesNoneOfTheInventorysServers) {
  struct Case {
    const char* name;
    std::string expanded;  // the second listing's answer
    int exit_status;
    std::string err;  // the fatal report's text; empty for none
  };
  const std::string elsewhere = Server("Other", "web_vs", R"("destination":"/Other/192.0.2.10:443")");
  const std::string created = Server("Common", "new_vs", R"("destination":"/Common/192.0.2.9:80")");
  const Case cases[] = {
      {"servers of no row", Listing({WithProfiles(elsewhere, {"http"}), WithProfiles(created, {"tcp"})}), 1,
       "none of the listed virtual servers has a row in " + path_},
      {"no servers", Listing({}), 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestDevice device({
        TransactionStarted(),
        Get("/mgmt/tm/ltm/virtual/", Json(Listing({kWeb, kApi}))),
        Get("/mgmt/tm/ltm/pool/~Common~web_pool/members/", Json(Members({"192.0.2.21:80"}))),
        Get("/mgmt/tm/ltm/pool/~Prod~f1~api_pool/members/", Json(Members({"10.0.0.5:53"}))),
        Get("/mgmt/tm/ltm/virtual/?expandSubcollections=true", Json(c.expanded)),
    });
    const Export e = RunExport(device, path_);
    EXPECT_EQ(e.run.exit_status, c.exit_status);
    EXPECT_EQ(e.run.out, "");
    if (c.err.empty()) {
      EXPECT_EQ(e.run.err, "");
    } else {
      EXPECT_EQ(FatalText(e.run.err), c.err);
    }
    EXPECT_EQ(e.requests.size(), 5u);
    ExpectWorkbook(path_, {
                              kColumnTitles,
                              {"Common", "web_vs", "192.0.2.10:443", "Public web", "10.0.0.0/8", "tcp", "", "web_pool",
                               "192.0.2.21:80", "snat", "snat_a", "r1 r2"},
                              {"Prod", "api_vs", "198.51.100.20:8443", "", "0.0.0.0/0", "udp", "", "api_pool",
                               "10.0.0.5:53", "automap", "", ""},
                          });
    EXPECT_EQ(testing_support::EntryNames(dir_), std::vector<std::string>{"inventory.xlsx"});
  }
}

// Answers in the shapes real devices send: servers in partitions and folders, two without a pool.
TEST_F(ExportTest, RealDeviceAnswers) {
  const std::string listing = ReadFixture("virtual-list-partitions-folders.json");
  TestDevice device({
      TransactionStarted(),
      Get("/mgmt/tm/ltm/virtual/", Json(listing)),
      Route{"GET", "/mgmt/tm/ltm/pool/", true, {Json(ReadFixture("pool-members-fqdn-ipv6-16.0.json"))}},
      Get("/mgmt/tm/ltm/virtual/?expandSubcollections=true", Json(listing)),
  });
  const Export e = RunExport(device, path_);
  EXPECT_EQ(e.run.exit_status, 0) << e.run.err;
  EXPECT_EQ(Targets(e.requests), (std::vector<std::string>{
                                     "POST /mgmt/tm/transaction",
                                     "GET /mgmt/tm/ltm/virtual/",
                                     "GET /mgmt/tm/ltm/pool/~Tenant_A~App_1~web_pool/members/",
                                     "GET /mgmt/tm/ltm/pool/~Monitor_Tenant~App_1~web_pool/members/",
                                     "GET /mgmt/tm/ltm/pool/~Tenant_B~App_1~web_pool/members/",
                                     "GET /mgmt/tm/ltm/pool/~Tenant_B~shop.app~shop_pool/members/",
                                     "GET /mgmt/tm/ltm/pool/~Tenant_C~A1~web_pool/members/",
                                     "GET /mgmt/tm/ltm/virtual/?expandSubcollections=true",
                                 }));
  const std::string members =
      "192.0.2.8:8080 _auto_198.51.100.78:80 _auto_2001.db8.10..2e:80 api.example.org:8080 shop.example.com:80";
  ExpectWorkbook(path_, {
                            kColumnTitles,
                            {"Tenant_A", "serviceMain", "192.0.2.46:80", "App_1", "0.0.0.0/0", "tcp", "", "web_pool",
                             members, "automap", "", ""},
                            {"Monitor_Tenant", "serviceMain", "192.0.2.40:80", "App_1", "0.0.0.0/0", "tcp", "",
                             "web_pool", members, "automap", "", ""},
                            {"Tenant_B", "serviceMain", "192.0.2.45:80", "App_1", "0.0.0.0/0", "tcp", "", "web_pool",
                             members, "automap", "", ""},
                            {"Tenant_B", "shop_redirect_vs", "198.51.100.101:80", "", "0.0.0.0/0", "tcp", "", "", "",
                             "automap", "", "_sys_https_redirect"},
                            {"Tenant_B", "shop_vs", "198.51.100.101:443", "", "0.0.0.0/0", "tcp", "", "shop_pool",
                             members, "automap", "", ""},
                            {"Tenant_C", "serviceMain", "198.51.100.13:443", "A1", "0.0.0.0/0", "tcp", "", "web_pool",
                             members, "automap", "", ""},
                            {"Tenant_C", "serviceMain-Redirect", "198.51.100.13:80", "A1", "0.0.0.0/0", "tcp", "", "",
                             "", "automap", "", "_sys_https_redirect"},
                        });
}

// Every destination form devices send (route domains, IPv6 with its port after a dot, a folder, a
// named virtual address, the address-list placeholder, forwarding), a route domain in a source,
// pools in /Common and /Common/Shared used from other partitions, route domains and node names in
// member names, an FQDN pool, and names with blanks, "%" and non-ASCII letters. Each pool is asked
// for by its full path, percent-encoded; each cell holds what the device gave, the destination and
// the pool, SNAT pool and iRule names cut to their last path segment.
TEST_F(ExportTest, DestinationPoolAndNameShapesOfRealDevices) {
  const std::string shared_pool = "/mgmt/tm/ltm/pool/~Common~Shared~shared_pool/members/";
  const std::string odd_pool = "/mgmt/tm/ltm/pool/~Tenant_B~%C3%84rzte%20App~pool%2050%25%20Z%C3%BCrich/members/";
  const std::string fqdn_pool = "/mgmt/tm/ltm/pool/~Common~shop_pool/members/";
  TestDevice device({
      TransactionStarted(),
      Get("/mgmt/tm/ltm/virtual/", Json(ReadFixture("virtual-list-shapes-15.1.json"))),
      Get(shared_pool, Json(ReadFixture("pool-members-shared-routedomain-15.1.json"))),
      Get(odd_pool, Json(ReadFixture("pool-members-odd-names-15.1.json"))),
      Get(fqdn_pool, Json(ReadFixture("pool-members-fqdn-ipv6-16.0.json"))),
      Get("/mgmt/tm/ltm/virtual/?expandSubcollections=true",
          Json(ReadFixture("virtual-list-shapes-expanded-15.1.json"))),
  });
  const Export e = RunExport(device, path_);
  EXPECT_EQ(e.run.exit_status, 0) << e.run.err;
  EXPECT_EQ(e.run.err, "");
  EXPECT_EQ(e.run.out, "");
  EXPECT_EQ(Targets(e.requests), (std::vector<std::string>{
                                     "POST /mgmt/tm/transaction",
                                     "GET /mgmt/tm/ltm/virtual/",
                                     "GET " + shared_pool,  // rd_web_vs
                                     "GET " + shared_pool,  // rd_v6_vs
                                     "GET " + shared_pool,  // folder_vs
                                     "GET " + shared_pool,  // named_vip_vs, from Tenant_A
                                     "GET " + shared_pool,  // tmc_vs, from Tenant_A
                                     "GET " + odd_pool,
                                     "GET " + fqdn_pool,  // from Tenant_B
                                     "GET /mgmt/tm/ltm/virtual/?expandSubcollections=true",
                                 }));

  const std::string shared_members = "192.0.2.21%2:80 2001:db8::21%2.80 app01:80";
  const std::string fqdn_members =
      "192.0.2.8:8080 _auto_198.51.100.78:80 _auto_2001.db8.10..2e:80 api.example.org:8080 shop.example.com:80";
  ExpectWorkbook(
      path_,
      {
          kColumnTitles,
          {"Common", "rd_web_vs", "192.0.2.10%2:80", "", "0.0.0.0%2/0", "tcp", "http tcp", "shared_pool",
           shared_members, "automap", "", ""},
          {"Common", "rd_v6_vs", "2001:db8:1f10:101::6%2.80", "", "::%2/0", "tcp", "http tcp", "shared_pool",
           shared_members, "automap", "", ""},
          {"Common", "rd_any_port_vs", "192.0.2.11%2.any", "", "0.0.0.0%2/0", "any", "fastL4", "", "", "none", "", ""},
          {"Common", "folder_vs", "192.0.2.12:80", "", "0.0.0.0/0", "tcp", "http tcp", "shared_pool", shared_members,
           "automap", "", ""},
          {"Tenant_A", "named_vip_vs", "app_vip:443", "", "0.0.0.0/0", "tcp", "clientssl http tcp", "shared_pool",
           shared_members, "automap", "", "app_rule"},
          {"Tenant_A", "tmc_vs", "any6", "", "::/0", "tcp", "http tcp", "shared_pool", shared_members, "automap", "",
           ""},
          {"Tenant_A", "tmc_bare_vs", "any6", "", "::/0", "udp", "udp", "", "", "none", "", ""},
          {"Common", "forward_vs", "any:0", "forwarding, route domain 802", "0.0.0.0%802/0", "any", "fastL4", "", "",
           "none", "", ""},
          {"Tenant_B", "Zürich web 50%", "198.51.100.20:443", "Ärzte & Zürich", "0.0.0.0/0", "tcp", "http tcp",
           "pool 50% Zürich", "Knoten Zürich:80 web 50%:8080 198.51.100.40%3:443", "snat", "snat 1 Zürich", "rule 50%"},
          {"Tenant_B", "fqdn_vs", "198.51.100.21:80", "", "0.0.0.0/0", "tcp", "http tcp", "shop_pool", fqdn_members,
           "automap", "", ""},
      });
}

// One sheet holds 1,048,575 servers below its header row: a listing of more ends the run at once,
// before any member listing, with a report that says so; the path keeps the start-up workbook.
TEST_F(ExportTest, MoreServersThanOneSheetHolds) {
  const std::filesystem::path listing = dir_ / "listing.json";
  {
    std::ofstream out(listing, std::ios::binary);
    out << R"({"kind":"tm:ltm:virtual:virtualcollectionstate","items":[)";
    for (int i = 0; i < 1048576; ++i) out << (i > 0 ? "," : "") << R"({"name":"v)" << i << R"(","partition":"C"})";
    out << "]}";
  }
  Answer answer = Json("");
  answer.body_file = listing.string();
  TestDevice device({TransactionStarted(), Get("/mgmt/tm/ltm/virtual/", answer)});
  const Export e = RunExport(device, path_);
  // Asserted, so that a workbook of a million rows is never handed to openpyxl.
  ASSERT_EQ(e.run.exit_status, 1);
  ASSERT_EQ(FatalText(e.run.err), "the device lists 1048576 virtual servers; one sheet holds 1048575");
  EXPECT_EQ(e.run.out, "");
  EXPECT_EQ(Targets(e.requests), (std::vector<std::string>{"POST /mgmt/tm/transaction", "GET /mgmt/tm/ltm/virtual/"}));
  ExpectWorkbook(path_, {});
  EXPECT_EQ(testing_support::EntryNames(dir_), (std::vector<std::string>{"inventory.xlsx", "listing.json"}));
}

TEST_F(ExportTest, TwoThousandVirtualServers) {
  const std::filesystem::path script = dir_ / "device.json";
  const RunResult made =
      testing_support::StartProgram({"python3", (testing_support::SourceDir() / "tools" / "device_config.py").string(),
                                     "--virtual-servers", "2000", "--script", script.string()})
          ->Wait();
  ASSERT_EQ(made.exit_status, 0) << made.err;
  const std::vector<Route> routes = testing_support::RoutesFromScript(script);
  const std::size_t member_listings = routes.size() - 3;  // one route per pool
  TestDevice device(routes);
  const Export e = RunExport(device, path_);
  EXPECT_EQ(e.run.exit_status, 0) << e.run.err;
  EXPECT_EQ(e.run.err, "");

  // One member listing per server with a pool (every tenth has none), pools shared by several.
  const auto listings = std::count_if(e.requests.begin(), e.requests.end(), [](const RecordedRequest& r) {
    return r.path.starts_with("/mgmt/tm/ltm/pool/");
  });
  EXPECT_EQ(listings, 1800);
  EXPECT_LT(member_listings, 1800u);
  EXPECT_EQ(e.requests.back().path, "/mgmt/tm/ltm/virtual/?expandSubcollections=true");
  EXPECT_EQ(device.ConnectionsAccepted(), 1);

  Result<OpenpyxlView> view = testing_support::ReadWithOpenpyxl(path_);
  ASSERT_TRUE(view) << view.error().text;
  EXPECT_EQ(ReadRow(*view, 1), kColumnTitles);
  const Row first = ReadRow(*view, 2);
  EXPECT_EQ(first[0], "Common");
  EXPECT_EQ(first[1], "vs_00000_http");
  EXPECT_EQ(first[2], "10.100.0.1:80");
  EXPECT_EQ(first[6], "http tcp");
  const Row last = ReadRow(*view, 2001);
  EXPECT_EQ(last[1], "vs_01999_https");
  EXPECT_EQ(last[7], "");  // the 2000th server has no pool
  EXPECT_EQ(view->Sheet("Sheet1").cells.size(), 2001u * 12);
  EXPECT_EQ(view->Cell("Sheet1", "B2001"), Text("vs_01999_https"));
}

}  // namespace

// End-to-end tests of runs whose libraries fail under them: every allocation of a stage of the run
// made to fail in turn (the set-up before the first exchange, the transaction, the listing, a
// member listing, the expanded listing, and the expanded listing behind a redirect), a socket that
// the system cannot open and each poll failing in turn. Whatever fails, a run ends with exit status
// 0 and the complete workbook, or with status 1 and one report line; never by a signal, never with
// a temporary file left, and the device sees only the requests the run means to send.
#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <curl/curl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>
#include <zip.h>

#include "device/http_session.hpp"
#include "support/openpyxl_reader.hpp"
#include "support/paths.hpp"
#include "support/run_binary.hpp"
#include "support/test_device.hpp"
#include "text/quote.hpp"

namespace {

namespace fs = std::filesystem;
using testing_support::Answer;
using testing_support::FatalText;
using testing_support::Json;
using testing_support::RecordedRequest;
using testing_support::Route;
using testing_support::RunResult;
using testing_support::TestDevice;

constexpr std::string_view kWalkWorkbook = "inventory.xlsx";
constexpr std::string_view kNotOneLine = "not one fatal report line";

// As tools/with-test-ca does for one command, for this test process and every program it starts:
// a mount namespace of its own (inside a user namespace when not root) in which a tmpfs over
// /etc/ssl/certs holds the test CA as the bundle libcurl reads. Each run of the binary then
// starts without the wrapper's shell, unshare, mount and cp, which would double a walk's time.
// Must be called while the process has one thread.
void TrustTestCaInThisProcess() {
  static const bool kDone = [] {
    const fs::path ca = testing_support::TestCertificates().ca_pem;
    const uid_t uid = geteuid();
    const gid_t gid = getegid();
    if (uid != 0) {
      if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) throw std::runtime_error("unshare: " + SystemMessage(errno));
      std::ofstream("/proc/self/setgroups") << "deny";
      std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
      std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
    } else if (unshare(CLONE_NEWNS) != 0) {
      throw std::runtime_error("unshare: " + SystemMessage(errno));
    }
    // Private first, so that the tmpfs stays in this namespace.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("ltm-test-ca", "/etc/ssl/certs", "tmpfs", 0, "mode=755") != 0) {
      throw std::runtime_error("mount: " + SystemMessage(errno));
    }
    fs::copy_file(ca, "/etc/ssl/certs/ca-certificates.crt");
    return true;
  }();
  std::ignore = kDone;  // made once
}

// Every part of the package at `path` but the document's times (docProps/core.xml), by name;
// empty when it is not a zip package.
std::map<std::string, std::string> ZipParts(const fs::path& path) {
  std::map<std::string, std::string> parts;
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
  if (archive == nullptr) return parts;
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat) != 0) continue;
    const std::string name = stat.name;
    if (name == "docProps/core.xml") continue;
    zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
    if (file == nullptr) continue;
    std::string bytes(stat.size, '\0');
    const zip_int64_t read = zip_fread(file, bytes.data(), stat.size);
    zip_fclose(file);
    bytes.resize(read < 0 ? 0 : static_cast<std::size_t>(read));
    parts.emplace(name, std::move(bytes));
  }
  zip_discard(archive);
  return parts;
}

// ---- The device ----

Route PostAt(std::string path, Answer answer) { return Route{"POST", std::move(path), false, {std::move(answer)}}; }
Route GetAt(std::string path, Answer answer) { return Route{"GET", std::move(path), false, {std::move(answer)}}; }

Answer Compressed(Answer answer) {
  answer.gzip = true;
  return answer;
}

// Three servers, each with its own pool and profiles. The texts with escapes make the parser
// unescape, into memory of its own.
std::string WalkServers(bool expanded) {
  struct Server {
    const char* name;
    const char* pool;
    const char* profiles;
    const char* more;
  };
  static constexpr Server kServers[] = {
      {"vs_a", "pool_a", R"({"name":"tcp","context":"all"},{"name":"http","context":"all"})",
       R"("description":"caf\u00e9 \"front\"","rules":["/Common/r1"])"},
      {"vs_b", "pool_b", R"({"name":"fastL4","context":"all"})", R"("sourceAddressTranslation":{"type":"automap"})"},
      {"vs_c", "pool_c", R"({"name":"tcp","context":"all"},{"name":"clientssl","context":"clientside"})",
       R"("destination":"/Common/10.1.1.3:443","ipProtocol":"tcp")"},
  };
  std::string items;
  for (const Server& server : kServers) {
    if (!items.empty()) items += ",";
    items += std::string(R"({"kind":"tm:ltm:virtual:virtualstate","name":")") + server.name +
             R"(","partition":"Common","pool":"/Common/)" + server.pool + R"(","connectionLimit":0,)" + server.more;
    items += R"(,"profilesReference":{"link":"https://localhost/mgmt/tm/ltm/virtual/~Common~)" +
             std::string(server.name) + R"(/profiles","isSubcollection":true)";
    if (expanded) items += std::string(R"(,"items":[)") + server.profiles + "]";
    items += "}}";
  }
  return R"({"kind":"tm:ltm:virtual:virtualcollectionstate","items":[)" + items + "]}";
}

std::string WalkMembers(const std::string& names) {
  return R"({"kind":"tm:ltm:pool:members:memberscollectionstate","items":[)" + names + "]}";
}

constexpr std::string_view kExpandedPath = "/mgmt/tm/ltm/virtual/?expandSubcollections=true";
constexpr std::string_view kMovedPath = "/mgmt/tm/ltm/virtual-moved/";

// The transaction and member listings plain, both server listings gzip-coded. `redirected`: the
// expanded listing answers with a redirect to another path with the same query; that path without
// its query answers as the plain listing does, as a device would.
std::vector<Route> WalkRoutes(bool redirected) {
  std::vector<Route> routes = {
      PostAt("/mgmt/tm/transaction", Json(testing_support::ReadFixture("transaction-started-12.1.json"))),
      GetAt("/mgmt/tm/ltm/virtual/", Compressed(Json(WalkServers(false)))),
      GetAt("/mgmt/tm/ltm/pool/~Common~pool_a/members/",
            Json(WalkMembers(R"({"name":"10.0.0.1:80","ratio":1},{"name":"10.0.0.2:80","ratio":1})"))),
      GetAt("/mgmt/tm/ltm/pool/~Common~pool_b/members/", Json(WalkMembers(R"({"name":"n\u00e9ud:80"})"))),
      GetAt("/mgmt/tm/ltm/pool/~Common~pool_c/members/", Json(WalkMembers(""))),
  };
  if (redirected) {
    const std::string moved_expanded = std::string(kMovedPath) + "?expandSubcollections=true";
    routes.push_back(
        GetAt(std::string(kExpandedPath), Answer{.status = 307, .headers = {{"Location", moved_expanded}}}));
    routes.push_back(GetAt(moved_expanded, Compressed(Json(WalkServers(true)))));
    routes.push_back(GetAt(std::string(kMovedPath), Compressed(Json(WalkServers(false)))));
  } else {
    routes.push_back(GetAt(std::string(kExpandedPath), Compressed(Json(WalkServers(true)))));
  }
  return routes;
}

// The profiles column of the complete workbook, rows 2 to 4.
const std::vector<std::string> kWalkProfiles = {"tcp http", "fastL4", "tcp clientssl"};

// ---- Runs ----

struct RunSeen {
  RunResult run;
  std::vector<RecordedRequest> requests;  // those the device saw during the run
  std::vector<std::string> entries;       // the workbook folder's afterwards
};

RunSeen RunWith(TestDevice& device, const fs::path& dir, const std::string& preload,
                std::vector<std::string> settings) {
  fs::remove_all(dir);
  fs::create_directory(dir);
  settings.push_back("LD_PRELOAD=" + preload);
  settings.emplace_back("PATH=/usr/sbin:/usr/bin:/sbin:/bin");
  testing_support::RunOptions options;
  options.cwd = fs::temp_directory_path();
  options.env = std::move(settings);
  RunSeen outcome;
  outcome.run = testing_support::RunBinary(
      {"-a", device.address(), "-u", "admin", "-p", "s3cret", "-f", (dir / kWalkWorkbook).string()}, options);
  outcome.requests = device.TakeRequests();
  outcome.entries = testing_support::EntryNames(dir);
  return outcome;
}

bool SameRequestAs(const RecordedRequest& a, const RecordedRequest& b) {
  return a.method == b.method && a.path == b.path && a.headers == b.headers && a.body == b.body;
}

// What a sound run looks like, from a run that nothing disturbed.
struct SoundRun {
  std::map<std::string, std::string> parts;  // the complete workbook's
  std::vector<RecordedRequest> meant;        // the requests a run sends
};

// Checks the undisturbed run and takes it as the reference.
SoundRun TakeSoundRun(const RunSeen& clean, const fs::path& dir) {
  SoundRun reference;
  EXPECT_EQ(clean.run.exit_status, 0) << "signal " << clean.run.signal << ": " << clean.run.err;
  EXPECT_EQ(clean.entries, std::vector<std::string>{std::string(kWalkWorkbook)});
  Result<testing_support::OpenpyxlView> view = testing_support::ReadWithOpenpyxl(dir / kWalkWorkbook);
  EXPECT_TRUE(view) << view.error().text;
  if (view) {
    for (std::size_t i = 0; i < kWalkProfiles.size(); ++i) {
      EXPECT_EQ(view->Sheet("Sheet1").TextAt("G" + std::to_string(i + 2)), kWalkProfiles[i]) << "row " << i + 2;
    }
    EXPECT_EQ(view->Sheet("Sheet1").TextAt("D2"), "caf\xc3\xa9 \"front\"");
    EXPECT_EQ(view->Sheet("Sheet1").TextAt("I3"), "n\xc3\xa9ud:80");
  }
  reference.parts = ZipParts(dir / kWalkWorkbook);
  EXPECT_FALSE(reference.parts.empty());
  reference.meant = clean.requests;
  return reference;
}

// Libraries' words for a failure that their own result code says is one of memory (libcurl's
// CURLE_OUT_OF_MEMORY and CURLUE_OUT_OF_MEMORY, zlib's Z_MEM_ERROR as libcurl put it, a libcurl
// handle that could not be made): a report says "out of memory" in their place.
bool SaysMemoryInOtherWords(const std::string& report) {
  const std::string out_of_memory = curl_easy_strerror(CURLE_OUT_OF_MEMORY);  // "Out of memory"
  for (const std::string& words :
       {out_of_memory, std::string(curl_url_strerror(CURLUE_OUT_OF_MEMORY)), std::string("memory shortage"),
        std::string("Failed sending HTTP request"), std::string("Unknown failure within decompression software")}) {
    if (report.find(words) != std::string::npos) return true;
  }
  const std::string_view handle = device::kCurlHandleError;
  const size_t at = report.find(handle);
  return at != std::string::npos && report.substr(at) != std::string(handle) + ": out of memory";
}

// What is wrong with a disturbed run, if anything.
std::optional<std::string> FaultOf(const RunSeen& outcome, const SoundRun& reference, const fs::path& dir) {
  const RunResult& run = outcome.run;
  if (run.timed_out) return "did not end";
  if (run.signal != 0) return "ended by signal " + std::to_string(run.signal) + ": " + run.err;
  // Standard output holds nothing but, when the start-up workbook's save failed, its one line.
  if (!run.out.empty() && (!run.out.ends_with('\n') || run.out.find('\n') + 1 != run.out.size())) {
    return "wrote to standard output: " + run.out;
  }
  if (!outcome.entries.empty() && outcome.entries != std::vector<std::string>{std::string(kWalkWorkbook)}) {
    return "left " + testing::PrintToString(outcome.entries);
  }
  const std::string report = FatalText(run.err);
  if (run.exit_status == 0) {
    if (!run.err.empty()) return "exit 0 with " + run.err;
    if (ZipParts(dir / kWalkWorkbook) != reference.parts) return "exit 0 over another workbook";
  } else if (run.exit_status != 1) {
    return "exit status " + std::to_string(run.exit_status) + ": " + run.err;
  } else if (report.starts_with(kNotOneLine)) {
    return report;
  } else if (SaysMemoryInOtherWords(report)) {
    return "says that memory ran out in a library's other words: " + report;
  }
  for (const RecordedRequest& request : outcome.requests) {
    if (std::ranges::any_of(reference.meant, [&](const RecordedRequest& m) { return SameRequestAs(m, request); })) {
      continue;
    }
    // Sent otherwise than meant, libcurl's fault: the run must end saying so.
    const std::string caught = std::string(device::kRequestSentOtherwise) + ": " +
                               text::Quote(request.method + " " + request.path + " HTTP/1.1");
    if (run.exit_status != 1 || !report.ends_with(caught)) {
      return "the device saw " + request.method + " " + request.path + ", which the run did not mean; exit " +
             std::to_string(run.exit_status) + ": " + run.err;
    }
  }
  return std::nullopt;
}

// Collects the faults of many runs and reports the first few of them.
class FaultList {
 public:
  void Add(std::string where, std::string what) {
    ++count_;
    if (shown_.size() < 25) shown_.push_back(std::move(where) + ": " + std::move(what));
  }
  void Expect() const {
    std::string all;
    for (const std::string& fault : shown_) all += fault + "\n";
    EXPECT_EQ(count_, 0u) << "faulty runs (the first " << shown_.size() << "):\n" << all;
  }

 private:
  std::size_t count_ = 0;
  std::vector<std::string> shown_;
};

// ---- The walk over allocations ----

// Stages counted from the run's end: -1 its last, -2 the one before.
constexpr int kLastStage = -1;
constexpr int kStageBeforeLast = -2;

struct WalkStage {
  const char* name;
  int stage;  // the failing-allocation library's stage; kLastStage or kStageBeforeLast counted from the end
  bool redirected;
  int shards;  // the stage's positions are split among this many tests, which ctest runs side by side
};

// An exchange's stage is followed by one for what the run does with its answer.
constexpr WalkStage kWalkStages[] = {
    {"SetUp", 0, false, 3},
    {"Transaction", 1, false, 8},
    {"AfterTransaction", 2, false, 1},
    {"Listing", 3, false, 1},
    {"AfterListing", 4, false, 1},
    {"MemberListing", 5, false, 1},
    {"AfterMemberListing", 6, false, 1},
    {"ExpandedListing", kStageBeforeLast, false, 1},
    {"AfterExpandedListing", kLastStage, false, 1},
    {"RedirectedExpandedListing", kStageBeforeLast, true, 1},
};

struct WalkShard {
  WalkStage stage;
  int index;
};

void PrintTo(const WalkShard& shard, std::ostream* os) {
  *os << shard.stage.name << ", part " << shard.index + 1 << " of " << shard.stage.shards;
}

std::vector<WalkShard> AllWalkShards() {
  std::vector<WalkShard> shards;
  for (const WalkStage& stage : kWalkStages) {
    for (int i = 0; i < stage.shards; ++i) shards.push_back({stage, i});
  }
  return shards;
}

class AllocationWalk : public ::testing::TestWithParam<WalkShard> {};

// Each allocation of the stage that the first thread makes fails in turn, alone; the positions
// are counted in an undisturbed run first, so the walk follows whatever libcurl and OpenSSL
// allocate. WalkStage 0 runs up to the first exchange (libcurl's and OpenSSL's set-up, the parser);
// then each exchange (the transaction, the listing, the member listings, the expanded listing)
// is a stage, and what the run does with its answer up to the next one another, the last to the
// run's end.
TEST_P(AllocationWalk, EachAllocationFailsInTurn) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the failing allocator replaces the C library's, which AddressSanitizer replaces too";
#endif
  const WalkShard shard = GetParam();
  TrustTestCaInThisProcess();
  TestDevice device(WalkRoutes(shard.stage.redirected));
  const fs::path scratch = testing_support::MakeTempDir();
  const fs::path dir = scratch / "out";
  const std::string preload = testing_support::FailingAllocationsLibrary().string();
  const std::string in = "LTM_TEST_FAIL_ALLOCATIONS_IN=ltm-export";

  const fs::path counts_file = scratch / "counts";
  const RunSeen clean = RunWith(device, dir, preload, {in, "LTM_TEST_COUNT_ALLOCATIONS=" + counts_file.string()});
  const SoundRun reference = TakeSoundRun(clean, dir);
  std::vector<std::size_t> counts;
  std::ifstream counts_in(counts_file);
  for (std::size_t stage = 0, count = 0; counts_in >> stage >> count;) counts.push_back(count);
  ASSERT_GE(counts.size(), 9u) << "stages counted: " << counts.size();
  const std::size_t stage = shard.stage.stage >= 0 ? static_cast<std::size_t>(shard.stage.stage)
                                                   : counts.size() - static_cast<std::size_t>(-shard.stage.stage);
  ASSERT_LT(stage, counts.size());
  if (HasFailure()) return;

  FaultList faults;
  std::size_t runs = 0;
  std::size_t completed = 0;
  std::size_t caught = 0;
  std::map<std::string, std::size_t> reports;  // each report's text, how often
  for (std::size_t position = shard.index; position < counts[stage]; position += shard.stage.shards) {
    const RunSeen outcome = RunWith(device, dir, preload,
                                    {in, "LTM_TEST_FAIL_ALLOCATIONS_STAGE=" + std::to_string(stage),
                                     "LTM_TEST_FAIL_ALLOCATIONS_AFTER=" + std::to_string(position)});
    ++runs;
    completed += outcome.run.exit_status == 0 ? 1 : 0;
    caught += FatalText(outcome.run.err).find(device::kRequestSentOtherwise) != std::string::npos ? 1 : 0;
    if (outcome.run.exit_status == 1) ++reports[FatalText(outcome.run.err)];
    if (std::optional<std::string> fault = FaultOf(outcome, reference, dir)) {
      faults.Add("stage " + std::to_string(stage) + ", allocation " + std::to_string(position), *fault);
    }
  }
  faults.Expect();
  RecordProperty("runs", static_cast<int>(runs));
  std::cout << "stage " << stage << " of " << counts.size() << ": " << counts[stage] << " allocations, " << runs
            << " runs here, " << completed << " complete, " << caught << " with a request line caught\n";
  std::vector<std::pair<std::size_t, std::string>> often;
  often.reserve(reports.size());
  for (const auto& [report, count] : reports) often.emplace_back(count, report);
  std::ranges::sort(often, std::greater<>());
  for (std::size_t i = 0; i < often.size() && i < 12; ++i)
    std::cout << "  " << often[i].first << " x " << often[i].second << "\n";
}

INSTANTIATE_TEST_SUITE_P(Stages, AllocationWalk, ::testing::ValuesIn(AllWalkShards()),
                         [](const ::testing::TestParamInfo<WalkShard>& info) {
                           return std::string(info.param.stage.name) + std::to_string(info.param.index + 1) + "of" +
                                  std::to_string(info.param.stage.shards);
                         });

// ---- System calls ----

class FailingCallTest : public ::testing::Test {
 protected:
  void SetUp() override {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer's runtime must come first among the program's libraries, before a preloaded one";
#endif
    TrustTestCaInThisProcess();
    scratch_ = testing_support::MakeTempDir();
    dir_ = scratch_ / "out";
  }

  RunSeen Run(TestDevice& device, std::vector<std::string> settings) {
    settings.emplace_back("LTM_TEST_FAIL_CALLS_IN=ltm-export");
    return RunWith(device, dir_, LTM_FAILING_CALLS, std::move(settings));
  }

  fs::path scratch_;
  fs::path dir_;
};

// A socket refused for want of descriptors is not a refused connection: the report names the
// system's cause after libcurl's words, which are the same for both.
TEST_F(FailingCallTest, SocketWithoutDescriptorsSaysSo) {
  TestDevice device(WalkRoutes(false));
  const RunSeen outcome = Run(device, {"LTM_TEST_FAIL_SOCKET=" + std::to_string(EMFILE)});
  EXPECT_EQ(outcome.run.exit_status, 1) << "signal " << outcome.run.signal;
  const std::string url = "https://" + device.address() + "/mgmt/tm/transaction";
  const std::regex want("cannot create request for starting a new transaction: Post \"" + url +
                        "\": Failed to connect to 127\\.0\\.0\\.1 port " + std::to_string(device.port()) +
                        " after [0-9]+ ms: " + curl_easy_strerror(CURLE_COULDNT_CONNECT) + ": Too many open files");
  const std::string report = FatalText(outcome.run.err);
  EXPECT_TRUE(std::regex_match(report, want)) << report;
  EXPECT_TRUE(outcome.requests.empty());
}

// Each poll of a run fails in turn with ENOMEM. Where libcurl's poll between exchanges' steps
// fails, the report says why; no run says only that a libcurl function was given a bad argument,
// and every run ends as a sound run does.
TEST_F(FailingCallTest, EachPollFailsInTurn) {
  TestDevice device(WalkRoutes(false));
  const fs::path counts_file = scratch_ / "polls";
  const RunSeen clean = Run(device, {"LTM_TEST_COUNT_POLLS=" + counts_file.string()});
  const SoundRun reference = TakeSoundRun(clean, dir_);
  std::size_t polls = 0;
  std::ifstream(counts_file) >> polls;
  ASSERT_GT(polls, 0u);
  if (HasFailure()) return;
  FaultList faults;
  std::size_t said_why = 0;
  for (std::size_t call = 0; call < polls; ++call) {
    const RunSeen outcome = Run(
        device, {"LTM_TEST_FAIL_POLL=" + std::to_string(ENOMEM), "LTM_TEST_FAIL_POLL_AFTER=" + std::to_string(call)});
    const std::string where = "poll " + std::to_string(call);
    if (std::optional<std::string> fault = FaultOf(outcome, reference, dir_)) faults.Add(where, *fault);
    const std::string report = FatalText(outcome.run.err);
    if (report.find(curl_easy_strerror(CURLE_BAD_FUNCTION_ARGUMENT)) != std::string::npos) faults.Add(where, report);
    if (report.find(curl_easy_strerror(CURLE_UNRECOVERABLE_POLL)) != std::string::npos) {
      ++said_why;
      if (!report.ends_with(std::string(curl_easy_strerror(CURLE_UNRECOVERABLE_POLL)) + ": out of memory")) {
        faults.Add(where, report);
      }
    }
  }
  faults.Expect();
  EXPECT_GT(said_why, 0u) << "no run failed in the poll between an exchange's steps";
}

}  // namespace

// Throughput and peak memory of decoding a large expanded virtual server listing, against simdjson's
// bare DOM parse of the same body.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <simdjson.h>

#include "device/body.hpp"
#include "device/decode.hpp"

namespace {

constexpr int kVirtualServers = 10000;
constexpr int kRepetitions = 30;

// A listing with expandSubcollections=true as a 13.x-17.x device writes it: about thirty keys per
// virtual server, 4-8 profiles, 1-3 rules, persist, SNAT, policies and VLANs.
std::string Listing() {
  static const char* const kProfiles[] = {"tcp", "http", "clientssl", "serverssl", "f5-tcp-progressive",
                                          "oneconnect", "websecurity", "stream"};
  static const char* const kContexts[] = {"all", "all", "clientside", "serverside"};
  std::string out = R"({"kind":"tm:ltm:virtual:virtualcollectionstate","selfLink":"https://localhost/mgmt/tm/ltm/virtual?expandSubcollections=true&ver=16.1.3","items":[)";
  for (int i = 0; i < kVirtualServers; ++i) {
    const std::string n = std::to_string(i);
    const std::string name = "vs_app" + n + "_443";
    const std::string ip = "10." + std::to_string(i / 65536 % 256) + "." + std::to_string(i / 256 % 256) + "." +
                           std::to_string(i % 256);
    const std::string self = "https://localhost/mgmt/tm/ltm/virtual/~Common~" + name;
    if (i > 0) out += ",";
    out += R"({"kind":"tm:ltm:virtual:virtualstate","name":")" + name + R"(","partition":"Common","fullPath":"/Common/)" +
           name + R"(","generation":)" + std::to_string(1000 + i) + R"(,"selfLink":")" + self +
           R"(?ver=16.1.3","addressStatus":"yes","autoLasthop":"default","cmpEnabled":"yes","connectionLimit":0,)"
           R"("creationTime":"2023-07-14T11:51:07Z","description":"Application )" + n +
           R"( front end","destination":"/Common/)" + ip + R"(:443","enabled":true,"evictionProtected":"disabled",)"
           R"("gtmScore":0,"ipProtocol":"tcp","lastModifiedTime":"2023-07-14T11:51:07Z","mask":"255.255.255.255",)"
           R"("mirror":"disabled","mobileAppTunnel":"disabled","nat64":"disabled","pool":"/Common/pool_app)" + n +
           R"(","poolReference":{"link":"https://localhost/mgmt/tm/ltm/pool/~Common~pool_app)" + n +
           R"(?ver=16.1.3"},"rateLimit":"disabled","rateLimitDstMask":0,"rateLimitMode":"object","rateLimitSrcMask":0,)"
           R"("serviceDownImmediateAction":"none","source":"0.0.0.0/0","sourceAddressTranslation":{"type":"snat",)"
           R"("pool":"/Common/snat_pool_)" + std::to_string(i % 16) +
           R"("},"sourcePort":"preserve","synCookieStatus":"not-activated","translateAddress":"enabled",)"
           R"("translatePort":"enabled","vlansEnabled":true,"vsIndex":)" + std::to_string(i + 2) + R"(,"vlans":["/Common/external","/Common/dmz_)" +
           std::to_string(i % 8) + R"("],"rules":[)";
    const int rules = 1 + i % 3;
    for (int r = 0; r < rules; ++r) {
      out += (r > 0 ? "," : "") + std::string(R"("/Common/irule_)") + std::to_string((i + r) % 40) + "\"";
    }
    out += R"(],"persist":[{"name":"cookie","partition":"Common","tmDefault":"yes","nameReference":{"link":"https://localhost/mgmt/tm/ltm/persistence/cookie/~Common~cookie?ver=16.1.3"}}],)"
           R"("policiesReference":{"link":")" + self + R"(/policies?ver=16.1.3","isSubcollection":true},)"
           R"("profilesReference":{"link":")" + self + R"(/profiles?ver=16.1.3","isSubcollection":true,"items":[)";
    const int profiles = 4 + i % 5;
    for (int p = 0; p < profiles; ++p) {
      const std::string profile = kProfiles[p];
      out += (p > 0 ? "," : "") + std::string(R"({"kind":"tm:ltm:virtual:profiles:profilesstate","name":")") +
             profile + R"(","partition":"Common","fullPath":"/Common/)" + profile + R"(","generation":)" +
             std::to_string(1000 + i) + R"(,"selfLink":")" + self + "/profiles/~Common~" + profile +
             R"(?ver=16.1.3","context":")" + kContexts[p % 4] + R"(","nameReference":{"link":"https://localhost/mgmt/tm/ltm/profile/)" +
             profile + "/~Common~" + profile + R"(?ver=16.1.3"}})";
    }
    out += "]}}";
  }
  return out + "]}";
}

double Seconds(const std::function<void()>& run) {
  const auto start = std::chrono::steady_clock::now();
  run();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

long PeakKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// The growth of the peak resident size while `run` works on a body of `listing`, measured in a
// forked child so that neither the parent's earlier peaks nor a parser warmed in another run count.
// -1 when the child fails.
long PeakGrowthKilobytes(const std::string& listing, const std::function<bool(const device::Body&)>& run) {
  int channel[2];
  if (pipe(channel) != 0) return -1;
  std::fflush(stdout);
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    close(channel[0]);
    // A child's peak starts at its size at the fork; the body is made in one piece, so its peak is
    // its size.
    const device::Body body(listing);
    const long before = PeakKilobytes();
    long growth = run(body) ? PeakKilobytes() - before : -1;
    const bool sent = write(channel[1], &growth, sizeof growth) == static_cast<ssize_t>(sizeof growth);
    _exit(sent ? 0 : 1);
  }
  close(channel[1]);
  long growth = -1;
  if (read(channel[0], &growth, sizeof growth) != static_cast<ssize_t>(sizeof growth)) growth = -1;
  close(channel[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? growth : -1;
}

bool Decodes(const device::Body& body) {
  const auto list = device::DecodeVirtualServerList(body);
  return list && list->items.size() == kVirtualServers;
}

bool DomParses(const device::Body& body) {
  simdjson::dom::parser parser;
  simdjson::dom::element root;
  return parser.parse(body.data(), body.size(), false).get(root) == simdjson::SUCCESS;
}

}  // namespace

int main() {
  const std::string listing = Listing();
  const double megabytes = static_cast<double>(listing.size()) / 1e6;

  // Memory first, while no parser in this process has been used.
  const long decode_growth = PeakGrowthKilobytes(listing, Decodes);
  const long parse_growth = PeakGrowthKilobytes(listing, DomParses);
  if (decode_growth < 0 || parse_growth < 0) {
    std::fprintf(stderr, "bench_decode: a memory run failed\n");
    return 1;
  }

  const device::Body body(listing);
  const auto check = device::DecodeVirtualServerList(body);
  if (!check || check->items.size() != kVirtualServers) {
    std::fprintf(stderr, "bench_decode: listing does not decode: %s\n", check ? "wrong count" : check.error().text.c_str());
    return 1;
  }

  size_t sink = 0;
  simdjson::dom::parser parser;
  // The decoded list is dropped after the clock stops: freeing it is its owner's cost, not decoding's.
  std::optional<Result<device::DeviceVirtualServerList>> kept;
  const auto decode = [&] { kept.emplace(device::DecodeVirtualServerList(body)); };
  const auto parse = [&] {
    simdjson::dom::element root;
    if (parser.parse(body.data(), body.size(), false).get(root) == simdjson::SUCCESS) sink += 1;
  };
  // Turns alternate so that both see the same load on a shared machine; the best of each counts.
  double best_decode = 1e300;
  double best_parse = 1e300;
  for (int i = 0; i < kRepetitions; ++i) {
    best_decode = std::min(best_decode, Seconds(decode));
    sink += (*kept)->items.size();
    kept.reset();
    best_parse = std::min(best_parse, Seconds(parse));
  }
  const double decode_rate = megabytes / best_decode;
  const double parse_rate = megabytes / best_parse;
  const double decode_mb = static_cast<double>(decode_growth) * 1024 / 1e6;
  const double parse_mb = static_cast<double>(parse_growth) * 1024 / 1e6;

  std::printf("listing: %d virtual servers, %.1f MB, decoded where it lies\n", kVirtualServers, megabytes);
  std::printf("                          speed        peak memory above the body\n");
  std::printf("DecodeVirtualServerList: %7.1f MB/s  %+7.1f MB (%.2fx the body, records included)\n", decode_rate,
              decode_mb, decode_mb / megabytes);
  std::printf("simdjson DOM parse only: %7.1f MB/s  %+7.1f MB (%.2fx the body)\n", parse_rate, parse_mb,
              parse_mb / megabytes);
  std::printf("decode / DOM parse:      %7.2f        %7.2f (sink %zu)\n", decode_rate / parse_rate, decode_mb / parse_mb,
              sink);
  return 0;
}

// Throughput and peak memory of decoding a large expanded virtual server listing, against simdjson's
// bare DOM parse of the same body, and the peak memory of the body itself while it arrives.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <tuple>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <simdjson.h>

#include "device/decode.hpp"
#include "device/json_walk.hpp"
#include "os/buffer.hpp"

namespace {

constexpr int kVirtualServers = 10000;
constexpr int kRepetitions = 30;

// A listing with expandSubcollections=true as a 13.x-17.x device writes it: about thirty keys per
// virtual server, 4-8 profiles, 1-3 rules, persist, SNAT, policies and VLANs.
std::string Listing() {
  static const char* const kProfiles[] = {"tcp",        "http",        "clientssl", "serverssl", "f5-tcp-progressive",
                                          "oneconnect", "websecurity", "stream"};
  static const char* const kContexts[] = {"all", "all", "clientside", "serverside"};
  std::string out =
      R"({"kind":"tm:ltm:virtual:virtualcollectionstate","selfLink":"https://localhost/mgmt/tm/ltm/virtual?expandSubcollections=true&ver=16.1.3","items":[)";
  for (int i = 0; i < kVirtualServers; ++i) {
    const std::string n = std::to_string(i);
    const std::string name = "vs_app" + n + "_443";
    const std::string ip =
        "10." + std::to_string(i / 65536 % 256) + "." + std::to_string(i / 256 % 256) + "." + std::to_string(i % 256);
    const std::string self = "https://localhost/mgmt/tm/ltm/virtual/~Common~" + name;
    if (i > 0) out += ",";
    out += R"({"kind":"tm:ltm:virtual:virtualstate","name":")" + name +
           R"(","partition":"Common","fullPath":"/Common/)" + name + R"(","generation":)" + std::to_string(1000 + i) +
           R"(,"selfLink":")" + self +
           R"(?ver=16.1.3","addressStatus":"yes","autoLasthop":"default","cmpEnabled":"yes","connectionLimit":0,)"
           R"("creationTime":"2023-07-14T11:51:07Z","description":"Application )" +
           n + R"( front end","destination":"/Common/)" + ip +
           R"(:443","enabled":true,"evictionProtected":"disabled",)"
           R"("gtmScore":0,"ipProtocol":"tcp","lastModifiedTime":"2023-07-14T11:51:07Z","mask":"255.255.255.255",)"
           R"("mirror":"disabled","mobileAppTunnel":"disabled","nat64":"disabled","pool":"/Common/pool_app)" +
           n + R"(","poolReference":{"link":"https://localhost/mgmt/tm/ltm/pool/~Common~pool_app)" + n +
           R"(?ver=16.1.3"},"rateLimit":"disabled","rateLimitDstMask":0,"rateLimitMode":"object","rateLimitSrcMask":0,)"
           R"("serviceDownImmediateAction":"none","source":"0.0.0.0/0","sourceAddressTranslation":{"type":"snat",)"
           R"("pool":"/Common/snat_pool_)" +
           std::to_string(i % 16) +
           R"("},"sourcePort":"preserve","synCookieStatus":"not-activated","translateAddress":"enabled",)"
           R"("translatePort":"enabled","vlansEnabled":true,"vsIndex":)" +
           std::to_string(i + 2) + R"(,"vlans":["/Common/external","/Common/dmz_)" + std::to_string(i % 8) +
           R"("],"rules":[)";
    const int rules = 1 + i % 3;
    for (int r = 0; r < rules; ++r) {
      out += (r > 0 ? "," : "") + std::string(R"("/Common/irule_)") + std::to_string((i + r) % 40) + "\"";
    }
    out +=
        R"(],"persist":[{"name":"cookie","partition":"Common","tmDefault":"yes","nameReference":{"link":"https://localhost/mgmt/tm/ltm/persistence/cookie/~Common~cookie?ver=16.1.3"}}],)"
        R"("policiesReference":{"link":")" +
        self +
        R"(/policies?ver=16.1.3","isSubcollection":true},)"
        R"("profilesReference":{"link":")" +
        self + R"(/profiles?ver=16.1.3","isSubcollection":true,"items":[)";
    const int profiles = 4 + i % 5;
    for (int p = 0; p < profiles; ++p) {
      const std::string profile = kProfiles[p];
      out += (p > 0 ? "," : "") + std::string(R"({"kind":"tm:ltm:virtual:profiles:profilesstate","name":")") + profile +
             R"(","partition":"Common","fullPath":"/Common/)" + profile + R"(","generation":)" +
             std::to_string(1000 + i) + R"(,"selfLink":")" + self + "/profiles/~Common~" + profile +
             R"(?ver=16.1.3","context":")" + kContexts[p % 4] +
             R"(","nameReference":{"link":"https://localhost/mgmt/tm/ltm/profile/)" + profile + "/~Common~" + profile +
             R"(?ver=16.1.3"}})";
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

// The answer body as the exchange fills it: appended in the pieces that libcurl hands over.
os::Buffer Arrived(const std::string& listing) {
  constexpr std::size_t kPiece = std::size_t{16} * 1024;  // CURL_MAX_WRITE_SIZE
  os::Buffer body;
  for (std::size_t at = 0; at < listing.size(); at += kPiece) {
    if (!body.Append(listing.data() + at, std::min(kPiece, listing.size() - at))) std::abort();
  }
  return body;
}

struct Growth {
  long arrival = -1;  // while the body arrives
  long run = -1;      // above that, while `run` works on the body
};

// The growth of the peak resident size while a body of `listing` arrives and `run` works on it,
// measured in a forked child so that neither the parent's earlier peaks nor a parser warmed in
// another run count. -1 when the child fails.
Growth PeakGrowthKilobytes(const std::string& listing, const std::function<bool(const os::Buffer&)>& run) {
  Growth growth;
  int channel[2];
  if (pipe(channel) != 0) return growth;
  std::ignore = std::fflush(stdout);  // only keeps the child from printing the lines so far again
  const pid_t child = fork();
  if (child < 0) return growth;
  if (child == 0) {
    close(channel[0]);
    // A child's peak starts at its size at the fork.
    const long before = PeakKilobytes();
    const os::Buffer body = Arrived(listing);
    const long arrived = PeakKilobytes();
    growth = {arrived - before, run(body) ? PeakKilobytes() - arrived : -1};
    const bool sent = write(channel[1], &growth, sizeof growth) == static_cast<ssize_t>(sizeof growth);
    _exit(sent ? 0 : 1);
  }
  close(channel[1]);
  if (read(channel[0], &growth, sizeof growth) != static_cast<ssize_t>(sizeof growth)) growth = {};
  close(channel[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? growth : Growth{};
}

bool Decodes(const os::Buffer& body) {
  const auto list = device::DecodeVirtualServerList(body);
  return list && list->items.size() == kVirtualServers;
}

bool DomParses(const os::Buffer& body) {
  simdjson::dom::parser parser;
  simdjson::dom::element root;
  return parser.parse(body.data(), body.size(), false).get(root) == simdjson::SUCCESS;
}

}  // namespace

int main() {
  const std::string listing = Listing();
  const double megabytes = static_cast<double>(listing.size()) / 1e6;

  // Memory first, while no parser in this process has been used.
  const Growth decode_growth = PeakGrowthKilobytes(listing, Decodes);
  const Growth parse_growth = PeakGrowthKilobytes(listing, DomParses);
  if (decode_growth.arrival < 0 || decode_growth.run < 0 || parse_growth.run < 0) {
    std::cerr << "bench_decode: a memory run failed\n";
    return 1;
  }

  // The speed as a run decodes: with the parser its client holds, kept at its largest size.
  Result<device::json_walk::Parser> held = device::json_walk::Parser::Make();
  if (!held) return 1;
  const device::json_walk::ParserInUse in_use(*held);
  const os::Buffer body = Arrived(listing);
  const auto check = device::DecodeVirtualServerList(body);
  if (!check || check->items.size() != kVirtualServers) {
    std::cerr << "bench_decode: listing does not decode: " << (check ? "wrong count" : check.error().text) << '\n';
    return 1;
  }

  size_t sink = 0;
  simdjson::dom::parser parser;
  // The decoded list is dropped after the clock stops: freeing it is its owner's cost, not decoding's.
  std::optional<Result<device::VirtualServerList>> kept;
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
    if (!kept || !*kept) return 1;  // checked to decode above
    sink += (*kept)->items.size();
    kept.reset();
    best_parse = std::min(best_parse, Seconds(parse));
  }
  const double decode_rate = megabytes / best_decode;
  const double parse_rate = megabytes / best_parse;
  const auto mb = [](long kilobytes) { return static_cast<double>(kilobytes) * 1024 / 1e6; };
  const double arrival_mb = mb(decode_growth.arrival);
  const double decode_mb = mb(decode_growth.run);
  const double parse_mb = mb(parse_growth.run);

  std::printf("listing: %d virtual servers, %.1f MB, arriving in 16 KiB pieces, decoded where it lies\n",
              kVirtualServers, megabytes);
  std::printf("                          speed        peak memory\n");
  std::printf("body while it arrives:                 %+7.1f MB (%.2fx the body)\n", arrival_mb,
              arrival_mb / megabytes);
  std::printf("DecodeVirtualServerList: %7.1f MB/s  %+7.1f MB above the body (%.2fx the body, records included)\n",
              decode_rate, decode_mb, decode_mb / megabytes);
  std::printf("simdjson DOM parse only: %7.1f MB/s  %+7.1f MB above the body (%.2fx the body)\n", parse_rate, parse_mb,
              parse_mb / megabytes);
  std::printf("decode / DOM parse:      %7.2f        %7.2f (sink %zu)\n", decode_rate / parse_rate,
              decode_mb / parse_mb, sink);
  return 0;
}

// Request throughput of the device client: 1,000 sequential listings of a small answer over one
// TLS connection, against curl(1) fetching the same 1,000 URLs in one invocation. The device is
// nginx on 127.0.0.1 with a certificate from a throwaway CA; the bench starts and stops it.
//
// usage: bench_requests [REQUESTS [ROUNDS]]     (default: 1000 5)
#include <netinet/in.h>
#include <sched.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "device/device_client.hpp"
#include "device/ltm_handle.hpp"
#include "device/request.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Holds exactly one item, and OurListings fails a listing whose item count is not 1, so change the
// two together.
constexpr const char* kAnswer =
    R"({"kind":"tm:ltm:virtual:virtualcollectionstate","selfLink":"https://localhost/mgmt/tm/ltm/virtual?ver=15.1.8",)"
    R"("items":[{"kind":"tm:ltm:virtual:virtualstate","name":"vs_http","partition":"Common","fullPath":"/Common/vs_http",)"
    R"("generation":42,"destination":"/Common/10.0.0.10:80","ipProtocol":"tcp","pool":"/Common/pool_http",)"
    R"("source":"0.0.0.0/0","sourceAddressTranslation":{"type":"automap"},"rules":["/Common/redirect"]}]})";
constexpr const char* kUser = "admin";
// Written between double quotes into curl's config in main, so a quote or backslash here would
// need escaping there.
constexpr const char* kPassword = "bench-password";
// Both of our measured loops bind the client to this id, and curl's config carries it as a header.
constexpr const char* kTransaction = "1765771234567";

// Starts a program found through PATH without waiting for it. The caller owns the returned pid and
// has to pass it to Wait, or the ended child stays a zombie. argv must name at least the program.
std::optional<pid_t> Spawn(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  // posix_spawnp takes pointers to non-const char but does not change the strings; they stay valid
  // because argv outlives the call.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  // The call returns the error number itself instead of setting errno, so anything but 0 means no
  // child to wait for.
  if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return std::nullopt;
  return pid;
}

// Reaps the child and folds its end into one number as a shell does: the exit code, or 128 plus
// the signal, so an end by SIGTERM (15) gives 143.
int Wait(pid_t pid) {
  int status = 0;
  // A signal handled during the wait interrupts it without the child having ended, so only EINTR
  // leads to another try.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool Run(const std::vector<std::string>& argv) {
  std::optional<pid_t> pid = Spawn(argv);
  return pid && Wait(*pid) == 0;
}

// Binding to port 0 makes the kernel choose an unused port, which getsockname then reads back. The
// socket is closed again so that nginx can bind the number. 0 stands for failure; a failed socket
// call also ends there, because bind rejects the descriptor -1.
int FreePort() {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  const bool bound = bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                     getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) == 0;
  close(s);
  return bound ? ntohs(address.sin_port) : 0;
}

void WriteFile(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// A throwaway CA (ca.pem) and a certificate for 127.0.0.1 signed by it (device.pem, device.key).
bool MakeCertificates(const fs::path& dir) {
  return Run({(fs::path(LTM_SOURCE_DIR) / "tools" / "make_certificates.sh").string(), dir.string()});
}

// nginx in the foreground (so its pid is the master's), one worker, keep-alive for the whole run.
std::optional<pid_t> StartNginx(const fs::path& dir, int port) {
  const std::string d = dir.string();
  fs::create_directories(dir / "root" / "mgmt" / "tm" / "ltm" / "virtual");
  fs::create_directories(dir / "tmp");
  WriteFile(dir / "root" / "virtual.json", kAnswer);
  // Every path nginx writes to lies under dir, so removing dir cleans up after it. The limit of
  // 1,000,000 requests per connection keeps nginx from closing the connection in the middle of a
  // round of 1,000. The rewrite maps the listing URL to the static virtual.json.
  WriteFile(dir / "nginx.conf", "worker_processes 1;\ndaemon off;\npid " + d + "/nginx.pid;\nerror_log " + d +
                                    "/nginx-error.log;\n"
                                    "events { worker_connections 64; }\n"
                                    "http {\n  access_log off;\n  default_type application/json;\n"
                                    "  client_body_temp_path " +
                                    d + "/tmp;\n  proxy_temp_path " + d +
                                    "/tmp;\n"
                                    "  fastcgi_temp_path " +
                                    d + "/tmp;\n  uwsgi_temp_path " + d + "/tmp;\n  scgi_temp_path " + d +
                                    "/tmp;\n"
                                    "  keepalive_requests 1000000;\n  keepalive_timeout 120s;\n"
                                    "  server {\n    listen 127.0.0.1:" +
                                    std::to_string(port) +
                                    " ssl;\n"
                                    "    ssl_certificate " +
                                    d + "/device.pem;\n    ssl_certificate_key " + d +
                                    "/device.key;\n"
                                    "    root " +
                                    d +
                                    "/root;\n"
                                    "    location = /mgmt/tm/ltm/virtual/ { rewrite ^ /virtual.json last; }\n  }\n}\n");
  // Workers drop to an unprivileged user when started as root; they must read the answer.
  fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                           fs::perms::others_exec);
  return Spawn({"nginx", "-c", d + "/nginx.conf"});
}

// Makes up to 100 tries with 50 ms between them, so at least five seconds pass before it gives up.
// Success needs a completed TLS handshake checked against the CA and a status below 400, since
// --fail turns higher ones into a non-zero exit.
bool WaitUntilServing(const std::string& url, const fs::path& ca) {
  for (int i = 0; i < 100; ++i) {
    if (Run({"curl", "-s", "-o", "/dev/null", "--fail", "--cacert", ca.string(), url})) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// One client, so one connection and one handshake, then `n` listings in a row.
std::optional<double> OurListings(const std::string& base, const fs::path& ca, int n) {
  // The clock starts before Open, so the client's setup counts, just as curl's process start
  // counts in CurlListings.
  const auto start = Clock::now();
  const Result<device::DeviceClient> client =
      device::DeviceClient::Open(base, kUser, kPassword, device::Trust{ca.string()});
  if (!client) return std::nullopt;
  const device::LtmHandle handle(client->BoundTo(kTransaction));
  for (int i = 0; i < n; ++i) {
    Result<device::VirtualServerList> listed = device::ListVirtualServers(handle);
    if (!listed || listed->items.size() != 1) {
      std::cerr << "listing failed: " << (listed ? "wrong item count" : listed.error().text) << "\n";
      return std::nullopt;
    }
  }
  return Seconds(Clock::now() - start);
}

// The same without the JSON decoding: request forming and the exchange alone.
std::optional<double> OurExchanges(const std::string& base, const fs::path& ca, int n) {
  const auto start = Clock::now();
  const Result<device::DeviceClient> client =
      device::DeviceClient::Open(base, kUser, kPassword, device::Trust{ca.string()});
  if (!client) return std::nullopt;
  const device::DeviceClient bound = client->BoundTo(kTransaction);
  for (int i = 0; i < n; ++i) {
    // Formed anew on each pass, so that the cost of forming is part of every measured request.
    Result<device::Request> request = device::FormRequest(bound, "GET", "mgmt/tm/ltm/virtual/", std::nullopt);
    if (!request) return std::nullopt;
    Result<device::Answer> answer = device::Exchange(bound, *request);
    // An exchange can succeed and still bring an error status, so both are checked.
    if (!answer || answer->status != 200) {
      std::cerr << "exchange failed: " << (answer ? answer->status_text : answer.error().text) << "\n";
      return std::nullopt;
    }
  }
  return Seconds(Clock::now() - start);
}

// curl(1) with the same headers, every URL from one config file, answers discarded.
std::optional<double> CurlListings(const fs::path& config) {
  const auto start = Clock::now();
  if (!Run({"curl", "-K", config.string()})) return std::nullopt;
  return Seconds(Clock::now() - start);
}

// Takes a copy, so sorting leaves the caller's order alone. Needs at least one value. An even
// count gives the upper of the two middle values: of four, index 2, the third smallest.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int n = argc > 1 ? std::atoi(argv[1]) : 1000;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
  // With the signal ignored, writing to a connection the peer has closed returns an error instead
  // of ending the process.
  std::ignore = std::signal(SIGPIPE, SIG_IGN);  // fails only for a number that is not a signal's
  // nginx, curl and this process share one core (children inherit it): on a virtual machine a
  // wake-up across cores costs more than a whole exchange and varies from run to run.
  cpu_set_t one_core;
  CPU_ZERO(&one_core);
  CPU_SET(0, &one_core);
  // Has to come before the first Spawn, because children take over the mask in force when they
  // start.
  sched_setaffinity(0, sizeof one_core, &one_core);

  // A writable array, since mkdtemp replaces the X characters in place.
  char pattern[] = "/tmp/bench-requests-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  const fs::path dir = pattern;
  // Stays 1 until the results are printed, so every early break reports failure.
  int exit_status = 1;
  std::optional<pid_t> nginx;
  // Runs once; the loop exists so that a break from any step reaches the shared cleanup below.
  do {
    if (!MakeCertificates(dir)) {
      std::cerr << "openssl failed\n";
      break;
    }
    const int port = FreePort();
    if (port == 0) {
      std::cerr << "no free port on 127.0.0.1\n";
      break;
    }
    const std::string base = "https://127.0.0.1:" + std::to_string(port);
    const std::string url = base + "/mgmt/tm/ltm/virtual/";
    // Stored before the check, so an nginx that started but never served is still stopped below.
    nginx = StartNginx(dir, port);
    if (!nginx || !WaitUntilServing(url, dir / "ca.pem")) {
      std::cerr << "nginx did not start; see " << (dir / "nginx-error.log") << "\n";
      break;
    }

    std::ofstream config(dir / "curl.cfg");
    config << "silent\nfail\nhttp1.1\ncompressed\ncacert = \"" << (dir / "ca.pem").string() << "\"\n"
           << "user = \"" << kUser << ":" << kPassword << "\"\n"
           << "header = \"Accept: application/json\"\n"
           << "header = \"X-F5-REST-Coordination-Id: " << kTransaction << "\"\n";
    // Each url needs its own output line, as curl pairs them one to one.
    for (int i = 0; i < n; ++i) config << "url = \"" << url << "\"\noutput = \"/dev/null\"\n";
    // Flushes the buffered lines to disk; curl would otherwise read a cut-off config.
    config.close();

    std::vector<double> ours;
    std::vector<double> exchanges;
    std::vector<double> curl;
    bool ok = true;
    // The three are measured in turn within each round, so a slow spell of the machine tends to
    // touch all of them.
    for (int r = 0; r < rounds; ++r) {
      const std::optional<double> a = OurListings(base, dir / "ca.pem", n);
      const std::optional<double> b = OurExchanges(base, dir / "ca.pem", n);
      const std::optional<double> c = CurlListings(dir / "curl.cfg");
      if (!a || !b || !c) {
        // The break leaves only the inner loop, so the flag carries the failure out.
        ok = false;
        break;
      }
      ours.push_back(*a);
      exchanges.push_back(*b);
      curl.push_back(*c);
    }
    if (!ok) {
      std::cerr << "a round failed\n";
      break;
    }
    // Curl's median is the divisor of both ratios: 0.600 s against 0.500 s prints 1.200, meaning a
    // fifth slower than curl.
    const double floor = Median(curl);
    std::cout << std::fixed << std::setprecision(3) << n << " sequential GETs over one connection, median of " << rounds
              << " rounds\n"
              << "  ListVirtualServers (exchange + decode)  " << Median(ours) << " s  ratio " << Median(ours) / floor
              << "\n"
              << "  FormRequest + Exchange                  " << Median(exchanges) << " s  ratio "
              << Median(exchanges) / floor << "\n"
              << "  curl -K (one invocation)                " << floor << " s\n";
    exit_status = 0;
  } while (false);

  if (nginx) {
    kill(*nginx, SIGTERM);
    // Waiting until the master has ended keeps nginx from using the directory while it is being
    // removed.
    Wait(*nginx);
  }
  std::error_code ignored;
  // The overload with an error code does not throw on a failed removal, so exit_status still
  // reports the measurement.
  fs::remove_all(dir, ignored);
  return exit_status;
}

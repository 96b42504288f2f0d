// The first-run guide in README.md and docs/ltm-export.1.in quotes the one-line reports that the
// program prints for a device's factory certificate, a certificate that does not name the -a
// address, refused credentials and an exchange past the 5-second limit. This test produces each
// situation with the built binary against the scripted device and checks that every quoted report
// is what the program prints, and that each situation is quoted in both documents.
//
// A quoted report is any text in the documents that begins with a date and time
// ("2026/12/15 02:15:07 ..."), up to the end of its line or a closing backtick. The documents show
// the device at 10.1.1.245 (port 443); the test device listens on 127.0.0.1 with a port of its own.
// What differs from run to run is matched by pattern: the date and time, and the milliseconds and
// byte counts of a time-out.
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/paths.hpp"
#include "support/run_binary.hpp"
#include "support/test_device.hpp"

namespace {

using testing_support::Answer;
using testing_support::Json;
using testing_support::Route;
using testing_support::RunResult;
using testing_support::TestDevice;

constexpr const char* kDocumentedAddress = "10.1.1.245";

struct QuotedReport {
  std::string document;
  std::string text;  // as written, date included
};

// Every quoted report in `document` (a path below the source folder).
std::vector<QuotedReport> QuotedReports(const std::string& document) {
  std::string text = testing_support::ReadFile(testing_support::SourceDir() / document);
  // The manual page writes "-", "'" and "\" as troff escapes.
  text = std::regex_replace(text, std::regex(R"(\\-)"), "-");
  text = std::regex_replace(text, std::regex(R"(\\\(aq)"), "'");
  text = std::regex_replace(text, std::regex(R"(\\e)"), "\\");
  std::vector<QuotedReport> reports;
  const std::regex report(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} [^`\n]*)");
  for (std::sregex_iterator it(text.begin(), text.end(), report), end; it != end; ++it) {
    reports.push_back({document, it->str()});
  }
  return reports;
}

std::string EscapeRegex(const std::string& text) {
  return std::regex_replace(text, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
}

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// The pattern a quoted report stands for when the device is at `address` ("127.0.0.1:PORT").
std::regex PatternOf(const std::string& quoted, const std::string& address) {
  const std::string host = address.substr(0, address.find(':'));
  std::string pattern = EscapeRegex(quoted);
  pattern =
      ReplaceAll(pattern, "https://" + EscapeRegex(kDocumentedAddress) + "/", "https://" + EscapeRegex(address) + "/");
  pattern = ReplaceAll(pattern, "'" + EscapeRegex(kDocumentedAddress) + "'", "'" + EscapeRegex(host) + "'");
  // libcurl 8 (Debian 13) names the target "hostname", or "ipv4 address" for an address, where
  // 7.88 (Debian 12) says "host name"; the documents quote 7.88's words and name 8's.
  pattern = std::regex_replace(pattern, std::regex("target (host name|hostname|ipv4 address) '"),
                               "target (host name|hostname|ipv4 address) '");
  pattern = std::regex_replace(pattern, std::regex(R"(^\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} )"),
                               R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} )");
  pattern = std::regex_replace(pattern, std::regex(R"(after \d+ milliseconds with \d+ out of \d+ bytes received)"),
                               R"(after \d+ milliseconds with \d+ out of \d+ bytes received)");
  pattern = std::regex_replace(pattern, std::regex(R"(after \d+ milliseconds with \d+ bytes received)"),
                               R"(after \d+ milliseconds with \d+ bytes received)");
  return std::regex(pattern + "\n");
}

struct Certificate {
  std::filesystem::path cert;
  std::filesystem::path key;
};

// A self-signed certificate as a device comes with from the factory: named after the device's
// default host name, not after the address it is reached by. `extension` adds one X.509 extension.
Certificate SelfSigned(const std::string& name, const std::string& subject, const std::string& extension = "") {
  const std::filesystem::path dir = testing_support::MakeTempDir();
  Certificate c{dir / (name + ".pem"), dir / (name + ".key")};
  std::vector<std::string> argv = {"/usr/bin/openssl",
                                   "req",
                                   "-x509",
                                   "-newkey",
                                   "ec",
                                   "-pkeyopt",
                                   "ec_paramgen_curve:P-256",
                                   "-nodes",
                                   "-days",
                                   "3650",
                                   "-subj",
                                   subject,
                                   "-keyout",
                                   c.key.string(),
                                   "-out",
                                   c.cert.string()};
  if (!extension.empty()) {
    argv.emplace_back("-addext");
    argv.push_back(extension);
  }
  const RunResult made = testing_support::StartProgram(argv)->Wait();
  if (made.exit_status != 0) throw std::runtime_error("openssl: " + made.err);
  return c;
}

// A listing of `count` virtual servers, about 1 KB each, as a large device answers.
std::string LargeListing(int count) {
  std::string body = R"({"kind":"tm:ltm:virtual:virtualcollectionstate","items":[)";
  for (int i = 0; i < count; ++i) {
    body += std::string(i > 0 ? "," : "") + R"({"kind":"tm:ltm:virtual:virtualstate","name":"vs_)" + std::to_string(i) +
            R"(","partition":"Common","destination":"/Common/10.0.0.1:80","description":")" + std::string(900, 'x') +
            R"("})";
  }
  return body + "]}";
}

TEST(FirstRunGuide, QuotedReportsAreWhatTheProgramPrints) {
  const Certificate factory = SelfSigned("factory", "/C=--/O=MyCompany/OU=IT/CN=localhost.localdomain");
  const Certificate other_name =
      SelfSigned("other-name", "/CN=bigip1.example.net", "subjectAltName=DNS:bigip1.example.net");
  const Route transaction{
      "POST", "/mgmt/tm/transaction", false, {Json(R"({"transId":1765771234567,"state":"STARTED"})")}};

  struct Case {
    std::string name;
    std::vector<Route> routes;
    TestDevice::Options device;
    std::filesystem::path trusted;  // the only trusted root of the run
  };
  const Case cases[] = {
      {"factory certificate, not trusted",
       {transaction},
       {.certificate = factory.cert, .key = factory.key},
       testing_support::TestCertificates().ca_pem},
      {"certificate from a CA the system does not trust", {transaction}, {}, factory.cert},
      {"factory certificate trusted, reached by address",
       {transaction},
       {.certificate = factory.cert, .key = factory.key},
       factory.cert},
      {"certificate naming another host, trusted",
       {transaction},
       {.certificate = other_name.cert, .key = other_name.key},
       other_name.cert},
      {"credentials refused by the device's web server",
       {Route{"POST",
              "/mgmt/tm/transaction",
              false,
              {Answer{.status = 401,
                      .reason = "F5 Authorization Required",
                      .headers = {{"Content-Type", "text/html; charset=iso-8859-1"}},
                      .body = "<html><head><title>401 F5 Authorization Required</title></head></html>\n"}}}},
       {},
       testing_support::TestCertificates().ca_pem},
      {"credentials refused by the REST service",
       {Route{"POST",
              "/mgmt/tm/transaction",
              false,
              {Json(R"({"code":401,"message":"Authentication failed.","referer":"10.1.1.9","restOperationId":36136900,)"
                    R"("kind":":resterrorresponse"})",
                    401)}}},
       {},
       testing_support::TestCertificates().ca_pem},
      {"a listing that takes longer than 5 seconds",
       {transaction, Route{"GET",
                           "/mgmt/tm/ltm/virtual/",
                           false,
                           {Answer{.headers = {{"Content-Type", "application/json; charset=UTF-8"}},
                                   .body = LargeListing(2000),
                                   .trickle_seconds = 8}}}},
       {},
       testing_support::TestCertificates().ca_pem},
  };

  std::vector<QuotedReport> quoted = QuotedReports("README.md");
  const std::vector<QuotedReport> in_manual = QuotedReports("docs/ltm-export.1.in");
  quoted.insert(quoted.end(), in_manual.begin(), in_manual.end());
  std::vector<bool> matched(quoted.size(), false);

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TestDevice device(c.routes, c.device);
    testing_support::RunOptions options;
    options.trust_ca = c.trusted;
    options.cwd = testing_support::MakeTempDir();
    const RunResult run = testing_support::RunBinary(
        {"-a", device.address(), "-u", "auditor", "-p", "s3cret", "-f", (options.cwd / "ltm.xlsx").string()}, options);
    EXPECT_EQ(run.exit_status, 1);
    bool in_readme = false;
    bool in_man = false;
    for (std::size_t i = 0; i < quoted.size(); ++i) {
      if (!std::regex_match(run.err, PatternOf(quoted[i].text, device.address()))) continue;
      matched[i] = true;
      (quoted[i].document == "README.md" ? in_readme : in_man) = true;
    }
    EXPECT_TRUE(in_readme) << "README.md quotes no report like: " << run.err;
    EXPECT_TRUE(in_man) << "docs/ltm-export.1.in quotes no report like: " << run.err;
  }
  for (std::size_t i = 0; i < quoted.size(); ++i) {
    EXPECT_TRUE(matched[i]) << quoted[i].document << " quotes a report that no situation produced: " << quoted[i].text;
  }
}

}  // namespace

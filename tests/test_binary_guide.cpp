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
//
// The real-device guide gives commands to paste: curl checks of the expanded listing and of the
// account, and a nightly script. Each is taken from both documents (they must give the same text),
// pointed at the scripted device and run with sh as written, and what it sends and prints is checked.
// The destinations it shows with their cells are served to the program, and the cells compared.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/openpyxl_reader.hpp"
#include "support/paths.hpp"
#include "support/run_binary.hpp"
#include "support/test_device.hpp"
#include "workbook/workbook.hpp"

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

// The text of `document` (a path below the source folder). The manual page writes "-", "'" and
// "\" as troff escapes; they are read back as those characters.
std::string DocumentText(const std::string& document) {
  std::string text = testing_support::ReadFile(testing_support::SourceDir() / document);
  text = std::regex_replace(text, std::regex(R"(\\-)"), "-");
  text = std::regex_replace(text, std::regex(R"(\\\(aq)"), "'");
  text = std::regex_replace(text, std::regex(R"(\\e)"), "\\");
  return text;
}

// Every quoted report in `document`.
std::vector<QuotedReport> QuotedReports(const std::string& document) {
  const std::string text = DocumentText(document);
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

// The code blocks of `document`: the README's "```sh" fences, the manual page's .nf/.fi blocks.
std::vector<std::string> CodeBlocks(const std::string& document) {
  const std::string text = DocumentText(document);
  const std::regex block(document.ends_with(".md") ? R"(```sh\n([\s\S]*?)```)" : R"(\n\.nf\n([\s\S]*?)\.fi\n)");
  std::vector<std::string> blocks;
  for (std::sregex_iterator it(text.begin(), text.end(), block), end; it != end; ++it) blocks.push_back((*it)[1]);
  return blocks;
}

// The one code block holding `marker`, the same in the README and the manual page.
std::string GuideCommand(const std::string& marker) {
  std::string found;
  for (const std::string document : {"README.md", "docs/ltm-export.1.in"}) {
    std::vector<std::string> blocks = CodeBlocks(document);
    std::erase_if(blocks, [&](const std::string& b) { return b.find(marker) == std::string::npos; });
    if (blocks.size() != 1) {
      ADD_FAILURE() << document << ": " << blocks.size() << " code blocks hold " << marker;
      return "";
    }
    if (found.empty()) {
      found = blocks.front();
    } else {
      EXPECT_EQ(blocks.front(), found) << "the two documents give " << marker << " differently";
    }
  }
  return found;
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A place for a guide command to run in: HOME holds the password file of the commands,
// and `bin`, first on PATH, the program under its installed name.
struct Shell {
  std::filesystem::path home = testing_support::MakeTempDir();
  std::filesystem::path bin = home / "bin";

  Shell() {
    std::filesystem::create_directory(bin);
    std::filesystem::create_symlink(testing_support::ExportBinary(), bin / "ltm-export");
    std::filesystem::create_directories(home / ".config" / "ltm-export");
    WriteFile(home / ".config" / "ltm-export" / "password", "s3cret\n");
  }

  // Runs `command` with sh, trusting the test CA, after pointing it at `device`.
  RunResult Run(std::string command, const TestDevice& device) const {
    command = ReplaceAll(command, kDocumentedAddress, device.address());
    testing_support::RunOptions options;
    options.trust_ca = testing_support::TestCertificates().ca_pem;
    options.cwd = home;
    options.env = std::vector<std::string>{"HOME=" + home.string(), "PATH=" + bin.string() + ":/usr/bin:/bin"};
    return testing_support::StartProgram({"/bin/sh", "-c", command}, options)->Wait();
  }
};

using Headers = testing_support::Headers;

Headers Sorted(Headers headers) {
  std::sort(headers.begin(), headers.end());
  return headers;
}

const testing_support::RecordedRequest* Find(const std::vector<testing_support::RecordedRequest>& requests,
                                             const std::string& method, const std::string& path) {
  const auto it = std::find_if(requests.begin(), requests.end(),
                               [&](const auto& r) { return r.method == method && r.path == path; });
  return it == requests.end() ? nullptr : &*it;
}

constexpr const char* kExpanded = "/mgmt/tm/ltm/virtual/?expandSubcollections=true";
const std::string kBasicAuditor = "Basic YXVkaXRvcjpzM2NyZXQ=";  // auditor:s3cret

// The check of the expanded listing sends what a run sends, in the transaction it opened, whatever
// the layout of the device's transaction answer, and prints status, time and size on one line.
TEST(RealDeviceGuide, TheListingCheckSendsWhatTheProgramSends) {
  const std::string check = GuideCommand("expandSubcollections=true");
  const std::string listing = testing_support::ReadFixture("virtual-list-17.1.json");
  for (const char* transaction : {"transaction-started-12.1.json", "transaction-started-11.5.json"}) {
    SCOPED_TRACE(transaction);
    const TestDevice device({
        Route{"POST", "/mgmt/tm/transaction", false, {Json(testing_support::ReadFixture(transaction))}},
        Route{"GET", "/mgmt/tm/ltm/virtual/", false, {Json(listing)}},
        Route{"GET", kExpanded, false, {Json(listing)}},
    });
    const Shell shell;
    testing_support::RunOptions options;
    options.trust_ca = testing_support::TestCertificates().ca_pem;
    const RunResult run = testing_support::RunBinary(
        {"-a", device.address(), "-u", "auditor", "-p", "s3cret", "-f", (shell.home / "ltm.xlsx").string()}, options);
    ASSERT_EQ(run.exit_status, 0) << run.err;
    const std::size_t by_program = device.Requests().size();

    const RunResult checked = shell.Run(check, device);
    EXPECT_EQ(checked.exit_status, 0);
    EXPECT_EQ(checked.err, "");
    EXPECT_TRUE(std::regex_match(checked.out, std::regex(R"(200 \d+\.\d+ s \d+ bytes\n)"))) << checked.out;

    const std::vector<testing_support::RecordedRequest> requests = device.Requests();
    ASSERT_EQ(requests.size(), by_program + 2);
    const auto& post = requests[by_program];
    EXPECT_EQ(post.method + " " + post.path, "POST /mgmt/tm/transaction");
    EXPECT_EQ(post.body, "{}");
    EXPECT_EQ(post.Header("Authorization"), kBasicAuditor);
    EXPECT_EQ(post.Header("Content-Type"), std::nullopt);
    const auto& get = requests[by_program + 1];
    const auto* program_get = Find(requests, "GET", kExpanded);
    ASSERT_NE(program_get, nullptr);
    EXPECT_EQ(get.method + " " + get.path, "GET " + std::string(kExpanded));
    EXPECT_EQ(Sorted(get.headers), Sorted(program_get->headers));
  }
}

// Past the 5 seconds, curl ends the check as the program would end its run, and says so.
TEST(RealDeviceGuide, TheListingCheckStopsAtFiveSeconds) {
  const TestDevice device({
      Route{
          "POST", "/mgmt/tm/transaction", false, {Json(testing_support::ReadFixture("transaction-started-12.1.json"))}},
      Route{"GET", kExpanded, false, {Answer{.body = LargeListing(2000), .trickle_seconds = 8}}},
  });
  const RunResult checked = Shell().Run(GuideCommand("expandSubcollections=true"), device);
  EXPECT_EQ(checked.exit_status, 28);
  EXPECT_TRUE(checked.err.starts_with("curl: (28) Operation timed out after ")) << checked.err;
}

// The account check opens a transaction and lists both LTM collections, each printing its status.
TEST(RealDeviceGuide, TheAccountCheckTriesTheTransactionAndTheListings) {
  const std::string transaction = testing_support::ReadFixture("transaction-started-11.5.json");
  const TestDevice device({
      Route{"POST", "/mgmt/tm/transaction", false, {Json(transaction)}},
      Route{"GET", "/mgmt/tm/ltm/virtual/", false, {Json(testing_support::ReadFixture("virtual-list-17.1.json"))}},
      Route{"GET", "/mgmt/tm/ltm/pool/", false, {Json(R"({"kind":"tm:ltm:pool:poolcollectionstate","items":[]})")}},
  });
  const RunResult checked = Shell().Run(GuideCommand("url_effective"), device);
  EXPECT_EQ(checked.exit_status, 0);
  EXPECT_EQ(checked.err, "");
  const std::string base = "https://" + device.address();
  EXPECT_EQ(checked.out,
            transaction + "\n200\n200 " + base + "/mgmt/tm/ltm/virtual/\n200 " + base + "/mgmt/tm/ltm/pool/\n");
  const std::vector<testing_support::RecordedRequest> requests = device.Requests();
  ASSERT_EQ(requests.size(), 3u);
  for (const auto& r : requests) EXPECT_EQ(r.Header("Authorization"), kBasicAuditor) << r.path;
}

// The nightly script: a second run after a pause only when the first fails, the workbook moved
// into place only after a run that succeeded. The script's `sleep` is a stand-in that notes its
// argument, so no test waits the minute.
TEST(RealDeviceGuide, TheNightlyScriptRetriesOnce) {
  const std::string listing = testing_support::ReadFixture("virtual-list-17.1.json");
  const Answer failed = Json(testing_support::ReadFixture("error-500-mcpd-lost.json"), 500);
  struct Case {
    std::string name;
    std::vector<Answer> expanded;  // the answers to the expanded listing, one per run
    int exit_status;
    std::string slept;  // what the stand-in for sleep noted
    int reports;        // lines in the log
    bool moved;
  };
  const Case cases[] = {
      {"the first run succeeds", {Json(listing)}, 0, "", 0, true},
      {"the first run fails", {failed, Json(listing)}, 0, "60\n", 1, true},
      {"both runs fail", {failed}, 1, "60\n", 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TestDevice device({
        Route{"POST",
              "/mgmt/tm/transaction",
              false,
              {Json(testing_support::ReadFixture("transaction-started-12.1.json"))}},
        Route{"GET", "/mgmt/tm/ltm/virtual/", false, {Json(listing)}},
        Route{"GET", kExpanded, false, c.expanded},
    });
    const Shell shell;
    const std::filesystem::path reports = shell.home / "reports";
    std::filesystem::create_directory(reports);
    WriteFile(reports / "ltm.xlsx", "last night's workbook");
    WriteFile(shell.bin / "sleep", "#!/bin/sh\necho \"$@\" >>\"$HOME/slept\"\n");
    std::filesystem::permissions(shell.bin / "sleep", std::filesystem::perms::owner_all);

    std::string script = GuideCommand("sleep 60");
    script = ReplaceAll(script, "/srv/reports/", reports.string() + "/");
    script = ReplaceAll(script, "/var/log/ltm-export.log", (shell.home / "ltm-export.log").string());
    const RunResult run = shell.Run(script, device);
    EXPECT_EQ(run.exit_status, c.exit_status) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(testing_support::ReadFile(shell.home / "slept"), c.slept);
    const std::string log = testing_support::ReadFile(shell.home / "ltm-export.log");
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), c.reports) << log;
    if (c.moved) {
      EXPECT_EQ(testing_support::EntryNames(reports), std::vector<std::string>{"ltm.xlsx"});
      Result<testing_support::OpenpyxlView> book = testing_support::ReadWithOpenpyxl(reports / "ltm.xlsx");
      ASSERT_TRUE(book) << book.error().text;
      EXPECT_EQ(book->Sheet("Sheet1").LastRow(), 4u);
    } else {
      EXPECT_EQ(testing_support::ReadFile(reports / "ltm.xlsx"), "last night's workbook");
    }
  }
}

struct CellExample {
  std::string destination;  // as the device gives it
  std::string cell;         // as the destination column shows it
};

// The examples under "Reading the cells": in the README the table rows "| `device` | `cell` | ...",
// in the manual page the tags "device \(-> cell"; a row may give two forms of the device's text
// joined by " or ".
std::vector<CellExample> DestinationExamples(const std::string& document) {
  const bool readme = document.ends_with(".md");
  std::string text = DocumentText(document);
  const std::size_t start = text.find(readme ? "### Reading the cells" : ".SS Reading the cells");
  if (start == std::string::npos) return {};
  text = text.substr(start, text.find(readme ? "\n## " : "\n.SH ", start) - start);
  const std::regex row(readme ? R"(\| `([^`]+)`(?: or `([^`]+)`)? \| `([^`]+)` \|.*)"
                              : R"(([^ ]+)(?: or ([^ ]+))? \\\(-> ([^ ]+))");
  std::vector<CellExample> examples;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (!std::regex_match(line, m, row)) {
      const bool example = readme ? line.starts_with("| `") : line.find("\\(->") != std::string::npos;
      if (example) ADD_FAILURE() << document << ": an example the test cannot read: " << line;
      continue;
    }
    examples.push_back({m[1], m[3]});
    if (m[2].matched) examples.push_back({m[2], m[3]});
  }
  return examples;
}

// Each destination the guide shows, served by the device, is what the destination column shows.
TEST(RealDeviceGuide, TheDestinationCellsAreWhatTheProgramWrites) {
  const std::vector<CellExample> examples = DestinationExamples("README.md");
  ASSERT_GE(examples.size(), 2u);
  const std::vector<CellExample> in_manual = DestinationExamples("docs/ltm-export.1.in");
  ASSERT_EQ(in_manual.size(), examples.size()) << "the two documents show different examples";
  std::string listing = R"({"kind":"tm:ltm:virtual:virtualcollectionstate","items":[)";
  for (std::size_t i = 0; i < examples.size(); ++i) {
    EXPECT_EQ(in_manual[i].destination, examples[i].destination);
    EXPECT_EQ(in_manual[i].cell, examples[i].cell);
    listing += std::string(i > 0 ? "," : "") + R"({"name":"vs_)" + std::to_string(i) +
               R"(","partition":"Common","destination":")" + examples[i].destination + R"("})";
  }
  listing += "]}";
  const TestDevice device({
      Route{
          "POST", "/mgmt/tm/transaction", false, {Json(testing_support::ReadFixture("transaction-started-12.1.json"))}},
      Route{"GET", "/mgmt/tm/ltm/virtual/", false, {Json(listing)}},
      Route{"GET", kExpanded, false, {Json(listing)}},
  });
  const std::filesystem::path path = testing_support::MakeTempDir() / "ltm.xlsx";
  testing_support::RunOptions options;
  options.trust_ca = testing_support::TestCertificates().ca_pem;
  const RunResult run = testing_support::RunBinary(
      {"-a", device.address(), "-u", "auditor", "-p", "s3cret", "-f", path.string()}, options);
  ASSERT_EQ(run.exit_status, 0) << run.err;
  Result<testing_support::OpenpyxlView> book = testing_support::ReadWithOpenpyxl(path);
  ASSERT_TRUE(book) << book.error().text;
  for (std::size_t i = 0; i < examples.size(); ++i) {
    EXPECT_EQ(book->Cell("Sheet1", "C" + std::to_string(i + 2)), testing_support::Text(examples[i].cell))
        << examples[i].destination;
  }
}

}  // namespace

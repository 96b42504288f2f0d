// End-to-end tests of start-up on the built binary: usage and command-line errors, the start-up
// workbook, its failure line, and the password hidden from the process's command line.
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "support/openpyxl_reader.hpp"
#include "support/paths.hpp"
#include "support/run_binary.hpp"
#include "support/usage.hpp"
#include "workbook/workbook.hpp"

namespace {

using testing_support::ExportBinary;
using testing_support::MakeTempDir;
using testing_support::RunBinary;
using testing_support::RunOptions;
using testing_support::RunResult;

std::string Usage() { return testing_support::ExpectedUsage(ExportBinary().string()); }

RunOptions In(const std::filesystem::path& dir) {
  RunOptions options;
  options.cwd = dir;
  return options;
}

// A TCP listener on 127.0.0.1 that accepts and never answers.
class SilentListener {
 public:
  SilentListener() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(fd_, 8) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      throw std::runtime_error("cannot listen on 127.0.0.1");
    }
    port_ = ntohs(address.sin_port);
  }
  SilentListener(const SilentListener&) = delete;
  SilentListener& operator=(const SilentListener&) = delete;
  ~SilentListener() {
    for (const int fd : accepted_) close(fd);
    close(fd_);
  }

  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

  // Whether a connection came within `wait_ms`; it is kept open and unanswered.
  bool Accept(int wait_ms) {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, wait_ms) <= 0) return false;
    const int fd = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return false;
    accepted_.push_back(fd);
    return true;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::vector<int> accepted_;
};

TEST(BinaryStartup, HelpPrintsUsageOnly) {
  struct Case {
    const char* name;
    std::vector<std::string> words;
  };
  const Case cases[] = {
      {"-h", {"-h"}},
      {"-help", {"-help"}},
      {"--h", {"--h"}},
      {"--help", {"--help"}},
      {"after other options", {"-u", "ops", "-f", "book.xlsx", "-h", "-x"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path dir = MakeTempDir();
    SilentListener device;
    std::vector<std::string> words = {"-a", device.address(), "-f", (dir / "book.xlsx").string()};
    words.insert(words.end(), c.words.begin(), c.words.end());
    const RunResult run = RunBinary(words, In(dir));
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.err, Usage());
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(std::filesystem::is_empty(dir)) << "a workbook was written";
    EXPECT_FALSE(device.Accept(0)) << "the device was contacted";
  }
}

TEST(BinaryStartup, CommandLineErrorsExitTwo) {
  struct Case {
    const char* name;
    std::vector<std::string> words;
    std::string message;
  };
  const Case cases[] = {
      {"undeclared", {"-x"}, "flag provided but not defined: -x"},
      {"letter case counts", {"-A", "10.0.0.1"}, "flag provided but not defined: -A"},
      {"undeclared with value", {"--zz=1"}, "flag provided but not defined: -zz"},
      {"missing value", {"-u"}, "flag needs an argument: -u"},
      {"three dashes", {"---u"}, "bad flag syntax: ---u"},
      {"password glued to -p", {"-pS3cr3t-Pw"}, "flag provided but not defined: -p"},
      {"password glued to ---p", {"---pS3cr3t-Pw"}, "bad flag syntax: ---p"},
      {"terminal controls", {"-\x1b]0;owned\x07\x1b[2J"}, R"(flag provided but not defined: -\x1b]0;owned\x07\x1b[2J)"},
      {"C1 control",
       {"-x\xc2\x9b"
        "2J"},
       R"(flag provided but not defined: -x\u009b2J)"},
      {"reordering characters",
       {"--\xe2\x80\xae"
        "fdp.exe\xe2\x80\xac=1"},
       R"(flag provided but not defined: -\u202efdp.exe\u202c)"},
      {"a tab", {"-x\ty"}, R"(flag provided but not defined: -x\x09y)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path dir = MakeTempDir();
    std::vector<std::string> words = {"-f", (dir / "book.xlsx").string()};
    words.insert(words.end(), c.words.begin(), c.words.end());
    const RunResult run = RunBinary(words, In(dir));
    EXPECT_EQ(run.exit_status, 2);
    EXPECT_EQ(run.err, c.message + "\n" + Usage());
    EXPECT_EQ(run.err.find("S3cr3t"), std::string::npos);
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(std::filesystem::is_empty(dir)) << "a workbook was written";
  }
}

// The trust-store wrapper hands every word through unchanged, shell characters included.
TEST(BinaryStartup, WordsPassThroughTheTrustStoreWrapper) {
  const std::filesystem::path dir = MakeTempDir();
  const std::filesystem::path ca = dir / "ca.pem";
  std::ofstream(ca) << "not a certificate\n";
  RunOptions options = In(dir);
  options.trust_ca = ca;
  const RunResult run = RunBinary({"-u", "a b'\"$HOME`x`", "-q"}, options);
  EXPECT_EQ(run.exit_status, 2);
  EXPECT_EQ(run.err, "flag provided but not defined: -q\n" + Usage());
}

TEST(BinaryStartup, WritesTheStartupWorkbook) {
  const std::filesystem::path dir = MakeTempDir();
  const std::string path = (dir / "inventory.xlsx").string();
  std::ofstream(path) << "an earlier file";
  // A device that never answers: the run ends at the exchange's time limit, long after the
  // start-up save, and leaves the start-up workbook.
  const SilentListener device;
  const RunResult run = RunBinary({"-a", device.address(), "-f", path}, In(dir));
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find(" cannot create request for starting a new transaction: Post \"https://" + device.address() +
                         "/mgmt/tm/transaction\": "),
            std::string::npos)
      << run.err;

  Result<testing_support::OpenpyxlView> seen = testing_support::ReadWithOpenpyxl(path);
  ASSERT_TRUE(seen.has_value()) << seen.error().text;
  EXPECT_EQ(seen->sheets, std::vector<std::string>{"Sheet1"});
  EXPECT_EQ(seen->active, "Sheet1");
  EXPECT_TRUE(seen->Sheet("Sheet1").cells.empty());
  EXPECT_EQ(seen->warnings, std::vector<std::string>{});
}

TEST(BinaryStartup, StartupSaveFailureOnStandardOutput) {
  struct Case {
    const char* name;
    std::string file;
    std::string line;
  };
  const std::filesystem::path dir = MakeTempDir();
  const Case cases[] = {
      {"unsupported extension", (dir / "book.txt").string(), "unsupported workbook extension\n"},
      {"capital extension", (dir / "book.XLSX").string(), "unsupported workbook extension\n"},
      {"no extension", (dir / "book").string(), "unsupported workbook extension\n"},
      {"path too long", (dir / (std::string(208, 'b') + ".xlsx")).string(), "file name length exceeds maximum limit\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SilentListener device;
    const RunResult run = RunBinary({"-a", device.address(), "-f", c.file}, In(dir));
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.out, c.line);
    EXPECT_FALSE(std::filesystem::exists(c.file));
  }
}

TEST(BinaryStartup, PasswordHiddenFromCommandLine) {
  const std::filesystem::path dir = MakeTempDir();
  SilentListener device;
  const std::vector<std::string> words = {"-a",
                                          device.address(),
                                          "--p=first-secret",
                                          "-u",
                                          "ops",
                                          "-p",
                                          "secret-value",
                                          "-f",
                                          (dir / "book.xlsx").string()};
  auto binary = testing_support::StartBinary(words, In(dir));
  // Start-up, masking included, is over once the binary connects to the device. The wait only
  // guards against a binary that never does; a busy machine stays far below it.
  ASSERT_TRUE(device.Accept(120000)) << "the binary never contacted the device";

  std::ifstream in("/proc/" + std::to_string(binary->pid()) + "/cmdline", std::ios::binary);
  const std::string cmdline((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string want = ExportBinary().string() + '\0';
  for (const std::string& word :
       {device.address(), std::string("--p=xxxxxxxxxxxx"), std::string("-u"), std::string("ops"), std::string("-p"),
        std::string("xxxxxxxxxxxx"), std::string("-f"), (dir / "book.xlsx").string()}) {
    want.append(word).push_back('\0');
  }
  want.insert(want.find('\0') + 1, std::string("-a") + '\0');
  EXPECT_EQ(cmdline, want);
  EXPECT_EQ(cmdline.find("secret"), std::string::npos);
}

// Started with standard input or output closed where there is no /dev/null to stand in for it
// (a broken chroot or container): the run cannot go on safely, and says so on standard error while
// that is the descriptor the program was started with. With that one closed too, nothing is
// written anywhere.
TEST(BinaryStartup, NoDevNullForAClosedDescriptor) {
  struct Case {
    const char* name;
    const char* redirections;  // applied by the shell to the program alone
    std::string report;        // the fatal report's text; empty for no line at all
  };
  const Case cases[] = {
      {"standard input closed", "<&-", "open /dev/null: No such file or directory"},
      {"standard output closed", ">&-", "open /dev/null: No such file or directory"},
      {"standard input and error closed", "<&- 2>&-", ""},
  };
  const std::filesystem::path dir = MakeTempDir();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An empty /dev in a mount namespace of the program's own, entered as a user namespace's root
    // when the test is not run as root.
    const std::string script =
        std::string("mount -t tmpfs ltm-test-dev /dev && exec \"$0\" -a 127.0.0.1:9 -f \"$1\" ") + c.redirections;
    const RunResult run = testing_support::StartProgram({"unshare", geteuid() == 0 ? "-m" : "-rm", "sh", "-c", script,
                                                         ExportBinary().string(), (dir / "inventory.xlsx").string()},
                                                        In(dir))
                              ->Wait();
    EXPECT_EQ(run.exit_status, 1) << "signal " << run.signal << ": " << run.err;
    if (c.report.empty()) {
      EXPECT_EQ(run.err, "");
    } else {
      EXPECT_EQ(testing_support::FatalText(run.err), c.report);
    }
    EXPECT_EQ(run.out, "");
    EXPECT_FALSE(std::filesystem::exists(dir / "inventory.xlsx"));
  }
}

}  // namespace

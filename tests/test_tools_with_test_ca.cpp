// Tests of tools/with-test-ca: the one command it runs sees the test CA as the whole system trust
// store, its words unchanged, and the system's own trust store is left as it was.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/paths.hpp"
#include "support/run_binary.hpp"
#include "support/test_device.hpp"

namespace {

using testing_support::ReadFile;
using testing_support::RunResult;
using testing_support::StartProgram;
using testing_support::TestCertificates;

std::string Wrapper() { return (testing_support::SourceDir() / "tools" / "with-test-ca").string(); }

RunResult RunWrapped(std::vector<std::string> words) {
  words.insert(words.begin(), {"/bin/sh", Wrapper()});
  return StartProgram(words)->Wait();
}

TEST(WithTestCa, TheCommandSeesOnlyTheTestCa) {
  const std::string system_bundle = ReadFile("/etc/ssl/certs/ca-certificates.crt");
  const std::string ca = TestCertificates().ca_pem.string();
  const RunResult run =
      RunWrapped({ca, "/bin/sh", "-c",
                  "cat /etc/ssl/certs/ca-certificates.crt && cd /etc/ssl/certs && ls -A | wc -l && readlink *.0"});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const std::string pem = ReadFile(ca);
  ASSERT_TRUE(run.out.starts_with(pem)) << run.out;
  // The folder holds the bundle and one hash link to it, nothing else.
  EXPECT_EQ(run.out.substr(pem.size()), "2\nca-certificates.crt\n");
  EXPECT_EQ(ReadFile("/etc/ssl/certs/ca-certificates.crt"), system_bundle) << "the system's trust store changed";
}

TEST(WithTestCa, HandsEveryWordThroughUnchanged) {
  const RunResult run =
      RunWrapped({TestCertificates().ca_pem.string(), "/usr/bin/printf", "[%s]", "a b", "'\"$HOME`x`", "", "-m", "--"});
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.out, "[a b]['\"$HOME`x`][][-m][--]");
}

TEST(WithTestCa, PassesTheCommandsExitStatus) {
  const RunResult run =
      RunWrapped({TestCertificates().ca_pem.string(), "/bin/sh", "-c", "echo out; echo err >&2; exit 7"});
  EXPECT_EQ(run.exit_status, 7);
  EXPECT_EQ(run.out, "out\n");
  EXPECT_EQ(run.err, "err\n");
}

TEST(WithTestCa, RefusesAMissingCaOrCommand) {
  struct Case {
    const char* name;
    std::vector<std::string> words;
    std::string err;
  };
  const std::string missing = (testing_support::MakeTempDir() / "missing.pem").string();
  const Case cases[] = {
      {"no words", {}, "usage: with-test-ca CA.pem COMMAND [WORD...]\n"},
      {"no command", {TestCertificates().ca_pem.string()}, "usage: with-test-ca CA.pem COMMAND [WORD...]\n"},
      {"CA file missing", {missing, "/bin/true"}, "with-test-ca: cannot read " + missing + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult run = RunWrapped(c.words);
    EXPECT_EQ(run.exit_status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.err);
  }
}

}  // namespace

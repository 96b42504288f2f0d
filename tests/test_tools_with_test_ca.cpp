// Tests of tools/with-test-ca: the one command it runs sees the test CA as the whole system trust
// store, its words unchanged, and the system's own trust store is left as it was.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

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

// In a chroot whose root is a plain folder, not a mount point, unshare cannot make the new
// namespace's mounts private: the wrapper says what is missing and runs nothing, with a status no
// command it runs is taken to give.
TEST(WithTestCa, SaysWhatIsMissingWhenTheRootIsNoMountPoint) {
  if (geteuid() != 0) GTEST_SKIP() << "making a chroot needs root";
  // The chroot sees the machine's programs, /etc, /dev and /proc through bind mounts made in a
  // mount namespace of its own, so that none outlives the test.
  const std::string chroot_run = R"sh(
    for d in usr etc dev proc; do mkdir "$0/$d"; done
    for l in bin lib lib64 sbin; do
      if [ -L "/$l" ]; then ln -s "$(readlink "/$l")" "$0/$l"; elif [ -d "/$l" ]; then mkdir "$0/$l" && mount --bind "/$l" "$0/$l"; fi
    done
    mount --bind /usr "$0/usr" && mount --bind /etc "$0/etc" && mount --rbind /dev "$0/dev" && mount -t proc proc "$0/proc" &&
    cp "$1" "$0/with-test-ca" && cp "$2" "$0/ca.pem" &&
    exec /usr/sbin/chroot "$0" /bin/sh /with-test-ca /ca.pem /bin/echo the command ran)sh";
  const RunResult run =
      StartProgram({"/usr/bin/unshare", "-m", "/bin/sh", "-c", chroot_run, testing_support::MakeTempDir().string(),
                    Wrapper(), TestCertificates().ca_pem.string()})
          ->Wait();
  EXPECT_EQ(run.exit_status, 125);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err,
            "with-test-ca: cannot trust the test CA in a private mount namespace: / is not a mount point (a chroot?), "
            "and a private mount namespace is made from it; run outside the chroot, or chroot into a mount point\n");
}

}  // namespace

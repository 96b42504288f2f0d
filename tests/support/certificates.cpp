// The test certificates, made once per test process by tools/make_certificates.sh, the one maker
// that the demo and the benchmarks use too.
#include <stdexcept>
#include <string>

#include "support/paths.hpp"
#include "support/run_binary.hpp"
#include "support/test_device.hpp"

namespace testing_support {
namespace {

Certificates Make() {
  const std::filesystem::path dir = MakeTempDir();
  const std::filesystem::path maker = SourceDir() / "tools" / "make_certificates.sh";
  const RunResult run = StartProgram({"/bin/sh", maker.string(), dir.string()})->Wait();
  if (run.exit_status != 0) {
    throw std::runtime_error("test certificates: " + maker.string() + " ended with status " +
                             std::to_string(run.exit_status) + ": " + run.err);
  }
  return Certificates{
      .ca_pem = dir / "ca.pem",
      .server_cert = dir / "device.pem",
      .server_key = dir / "device.key",
      .untrusted_cert = dir / "untrusted.pem",
      .untrusted_key = dir / "untrusted.key",
  };
}

}  // namespace

const Certificates& TestCertificates() {
  static const Certificates kCertificates = Make();
  return kCertificates;
}

}  // namespace testing_support

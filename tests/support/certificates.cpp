// The test certificates, made once per test process with openssl(1).
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "support/paths.hpp"
#include "support/test_device.hpp"

namespace testing_support {
namespace {

// EC P-256 keys: quick to make, and every TLS stack in use accepts them.
constexpr const char* kConfig = R"([req]
distinguished_name = dn
prompt = no

[dn]
CN = ltm-export test

[ca]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash

[server]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = serverAuth
subjectAltName = IP:127.0.0.1, DNS:localhost
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid

[untrusted]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = serverAuth
subjectAltName = IP:127.0.0.1, DNS:localhost
subjectKeyIdentifier = hash
)";

std::string Quote(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

void Run(const std::filesystem::path& dir, const std::string& arguments) {
  const std::filesystem::path output = dir / "openssl.out";
  const std::string command = "/usr/bin/openssl " + arguments + " >" + Quote(output) + " 2>&1";
  if (std::system(command.c_str()) == 0) return;
  std::ifstream in(output);
  std::ostringstream text;
  text << in.rdbuf();
  throw std::runtime_error("test certificates: `" + command + "` failed: " + text.str());
}

Certificates Make() {
  const std::filesystem::path dir = MakeTempDir();
  const std::filesystem::path config = dir / "openssl.cnf";
  std::ofstream(config) << kConfig;
  const std::string cnf = " -config " + Quote(config);
  Certificates c;
  c.ca_pem = dir / "ca.pem";
  c.server_cert = dir / "server.pem";
  c.server_key = dir / "server.key";
  c.untrusted_cert = dir / "untrusted.pem";
  c.untrusted_key = dir / "untrusted.key";
  const std::filesystem::path ca_key = dir / "ca.key";
  const std::filesystem::path csr = dir / "server.csr";
  const std::string new_key = "genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out ";

  Run(dir, new_key + Quote(ca_key));
  Run(dir, "req -new -x509 -days 3650" + cnf + " -extensions ca -subj '/CN=ltm-export test CA' -key " +
               Quote(ca_key) + " -out " + Quote(c.ca_pem));
  Run(dir, new_key + Quote(c.server_key));
  Run(dir, "req -new" + cnf + " -subj /CN=127.0.0.1 -key " + Quote(c.server_key) + " -out " + Quote(csr));
  Run(dir, "x509 -req -days 3650 -set_serial 2 -extfile " + Quote(config) + " -extensions server -in " +
               Quote(csr) + " -CA " + Quote(c.ca_pem) + " -CAkey " + Quote(ca_key) + " -out " +
               Quote(c.server_cert));
  Run(dir, new_key + Quote(c.untrusted_key));
  Run(dir, "req -new -x509 -days 3650" + cnf + " -extensions untrusted -subj /CN=127.0.0.1 -key " +
               Quote(c.untrusted_key) + " -out " + Quote(c.untrusted_cert));
  return c;
}

}  // namespace

const Certificates& TestCertificates() {
  static const Certificates certificates = Make();
  return certificates;
}

}  // namespace testing_support

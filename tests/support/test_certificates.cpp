/*
 * Makes keys and certificates by running openssl, each step leaving files in one scratch directory
 * for the next. The authority has to come first, since its key and certificate sign those of the
 * server and the client; the stranger signs itself.
 */
#include "test_certificates.h"

#include "current_environment.h"
#include "run_to_end.h"

#include <stdexcept>

namespace testsupport {

TestCertificates::TestCertificates(std::string serverName) : serverName_(std::move(serverName)) {
  renewServer();
  makeSigned("client", "/CN=scraper", "extendedKeyUsage=clientAuth");
  makeSelfSigned("stranger", "/CN=stranger");
}

// Overwrites the authority too, but not the client certificate: one made earlier still carries the
// previous authority's signature.
void TestCertificates::renewServer() {
  makeSelfSigned("ca", "/CN=test CA");
  makeSigned("server", "/CN=" + serverName_.substr(serverName_.find(':') + 1),
             "subjectAltName=" + serverName_);
}

std::string TestCertificates::in(const std::string &name) const {
  return (dir() / name).string();
}

// Every request gets a new key of its own.
void TestCertificates::openssl(std::vector<std::string> arguments) const {
  if (arguments.front() == "req") {
    // Goes in right after the subcommand. With -nodes the key is written unencrypted, so openssl
    // asks for no passphrase.
    arguments.insert(arguments.begin() + 1,
                     {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"});
  }
  const auto run = runToEnd("/usr/bin/openssl", arguments, currentEnvironment(), "", dir());
  if (run.exitStatus != 0) {
    throw std::runtime_error("openssl failed: " + run.standardError);
  }
}

void TestCertificates::makeSelfSigned(const std::string &name, const std::string &subject) const {
  openssl({"req", "-x509", "-days", "2", "-subj", subject, "-keyout", in(name + ".key"), "-out",
           in(name + ".pem")});
}

void TestCertificates::makeSigned(const std::string &name, const std::string &subject,
                                  const std::string &extensions) const {
  // Written first, because the signing step below reads it through -extfile.
  dir_.write(name + ".ext", extensions + "\n");
  openssl({"req", "-subj", subject, "-keyout", in(name + ".key"), "-out", in(name + ".csr")});
  openssl({"x509", "-req", "-in", in(name + ".csr"), "-CA", in("ca.pem"), "-CAkey", in("ca.key"),
           "-CAcreateserial", "-days", "2", "-extfile", in(name + ".ext"), "-out",
           in(name + ".pem")});
}

} // namespace testsupport

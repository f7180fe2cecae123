#include "test_certificates.h"

#include "child_process.h"
#include "current_environment.h"
#include "sim_process.h"

#include <stdexcept>

namespace exporter_test {

TestCertificates::TestCertificates() {
  makeCa("ca");
  makeSigned("server", "/CN=127.0.0.1", "subjectAltName=IP:127.0.0.1");
  makeSigned("client", "/CN=scraper", "extendedKeyUsage=clientAuth");
  openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=stranger",
           "-keyout", in("stranger.key"), "-out", in("stranger.pem")});
}

void TestCertificates::renewServer() {
  makeCa("ca");
  makeSigned("server", "/CN=127.0.0.1", "subjectAltName=IP:127.0.0.1");
}

std::string TestCertificates::in(const std::string &name) const {
  return (dir() / name).string();
}

void TestCertificates::openssl(const std::vector<std::string> &arguments) const {
  const auto run = testsupport::runToEnd("/usr/bin/openssl", arguments,
                                         testsupport::currentEnvironment(), "", dir());
  if (run.exitStatus != 0) {
    throw std::runtime_error("openssl failed: " + run.standardError);
  }
}

void TestCertificates::makeCa(const std::string &name) const {
  openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=test CA",
           "-keyout", in(name + ".key"), "-out", in(name + ".pem")});
}

void TestCertificates::makeSigned(const std::string &name, const std::string &subject,
                                  const std::string &extensions) const {
  dir_.write(name + ".ext", extensions + "\n");
  openssl({"req", "-newkey", "rsa:2048", "-nodes", "-subj", subject, "-keyout", in(name + ".key"),
           "-out", in(name + ".csr")});
  openssl({"x509", "-req", "-in", in(name + ".csr"), "-CA", in("ca.pem"), "-CAkey", in("ca.key"),
           "-CAcreateserial", "-days", "2", "-extfile", in(name + ".ext"), "-out",
           in(name + ".pem")});
}

} // namespace exporter_test

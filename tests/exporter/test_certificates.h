#pragma once

#include "scratch_dir.h"

#include <filesystem>
#include <string>
#include <vector>

namespace exporter_test {

// Certificates made on the fly with openssl in a scratch directory: a CA, a server certificate
// for 127.0.0.1 that it signed, a client certificate that it signed, and a client certificate
// it did not sign. Throws std::runtime_error when openssl fails.
class TestCertificates {
public:
  TestCertificates();
  const std::filesystem::path &dir() const { return dir_.path(); }
  // Makes another server certificate and key (a new CA signs it), as a site replacing its own.
  void renewServer();

  std::filesystem::path ca() const { return dir() / "ca.pem"; }
  std::filesystem::path serverCert() const { return dir() / "server.pem"; }
  std::filesystem::path serverKey() const { return dir() / "server.key"; }
  std::filesystem::path clientCert() const { return dir() / "client.pem"; }
  std::filesystem::path clientKey() const { return dir() / "client.key"; }
  std::filesystem::path strangerCert() const { return dir() / "stranger.pem"; }
  std::filesystem::path strangerKey() const { return dir() / "stranger.key"; }

private:
  std::string in(const std::string &name) const; // the path of `name` in the directory
  void openssl(const std::vector<std::string> &arguments) const;
  void makeCa(const std::string &name) const;
  void makeSigned(const std::string &name, const std::string &subject,
                  const std::string &extensions) const;

  testsupport::ScratchDir dir_;
};

} // namespace exporter_test

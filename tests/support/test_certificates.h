#pragma once

#include "scratch_dir.h"

#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

// Certificates made on the fly with openssl in a scratch directory, with EC keys (quick to
// make): an authority, a server certificate for `serverName` that it signed, a client
// certificate that it signed, and a stranger's certificate that signed itself and nothing else
// (also an authority that vouches for none of these). Throws std::runtime_error when openssl
// fails.
class TestCertificates {
public:
  // `serverName` in the form of subjectAltName: "IP:127.0.0.1" or "DNS:localhost".
  explicit TestCertificates(std::string serverName = "IP:127.0.0.1");
  const std::filesystem::path &dir() const { return dir_.path(); }
  // Makes another server certificate and key (a new authority signs it), as a site replacing
  // its own.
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
  void openssl(std::vector<std::string> arguments) const;
  void makeSelfSigned(const std::string &name, const std::string &subject) const;
  void makeSigned(const std::string &name, const std::string &subject,
                  const std::string &extensions) const;

  ScratchDir dir_;
  std::string serverName_;
};

} // namespace testsupport

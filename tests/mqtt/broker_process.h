#pragma once

#include "child_process.h"
#include "scratch_dir.h"
#include "test_certificates.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace mqtt_test {

inline constexpr std::string_view kBrokerUser = "bridge";
inline constexpr std::string_view kBrokerPassword = "broker-secret";

// The broker's certificates, made once for the whole suite: its own for the name "localhost"
// alone, signed by ca(), and a client's signed by it; strangerCert() signed nothing of the
// broker's.
const testsupport::TestCertificates &testCertificates();

struct BrokerOptions {
  bool passwords = false; // anonymous clients refused; kBrokerUser with kBrokerPassword only
  bool tls = false;       // a second listener, TLS with the test's certificates
  bool clientCertificates = false; // the TLS listener wants one signed by the test's authority
  unsigned short port = 0;         // 0: a free one
  unsigned short tlsPort = 0;      // 0: a free one
};

// Debian's mosquitto on loopback, with a configuration of its own and nothing kept on disk;
// ready when the constructor returns, ended by its process id when the object goes.
class BrokerProcess {
public:
  explicit BrokerProcess(BrokerOptions options = {});

  unsigned short port() const { return port_; }
  unsigned short tlsPort() const { return tlsPort_; }
  void stop();
  // SIGSTOP and SIGCONT: a broker that reads and answers nothing meanwhile.
  void pause();
  void resume();
  std::string log() const;
  // True once `text` appears `times` times in the broker's log within `wait`.
  bool waitForLog(std::string_view text, int times, std::chrono::milliseconds wait) const;

private:
  testsupport::ScratchDir dir_;
  unsigned short port_ = 0;
  unsigned short tlsPort_ = 0;
  std::unique_ptr<testsupport::ChildProcess> child_;
};

} // namespace mqtt_test

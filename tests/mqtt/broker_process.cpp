#include "broker_process.h"

#include "eventually.h"
#include "loopback_socket.h"
#include "run_to_end.h"
#include "substrings.h"
#include "waits.h"

#include <stdexcept>

namespace mqtt_test {
namespace {

using namespace std::chrono_literals;

void run(const std::string &program, const std::vector<std::string> &arguments,
         const std::filesystem::path &dir) {
  const auto finished = testsupport::runToEnd(program, arguments, {}, "", dir);
  if (finished.exitStatus != 0) {
    throw std::runtime_error(program + " failed: " + finished.standardError);
  }
}

TestCertificates makeCertificates(const testsupport::ScratchDir &scratch) {
  const std::filesystem::path &dir = scratch.path();
  TestCertificates made{dir / "authority.crt", dir / "other-authority.crt", dir / "broker.crt",
                        dir / "broker.key"};
  const std::vector<std::string> key{"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                                     "-nodes"};
  const auto request = [&](std::vector<std::string> arguments) {
    arguments.insert(arguments.begin() + 1, key.begin(), key.end());
    run("/usr/bin/openssl", arguments, dir);
  };
  request({"req", "-x509", "-keyout", (dir / "authority.key").string(), "-out",
           made.authority.string(), "-days", "2", "-subj", "/CN=qx40 test authority"});
  request({"req", "-x509", "-keyout", (dir / "other.key").string(), "-out",
           made.otherAuthority.string(), "-days", "2", "-subj", "/CN=qx40 other authority"});
  request({"req", "-keyout", made.brokerKey.string(), "-out", (dir / "broker.csr").string(),
           "-subj", "/CN=localhost"});
  const std::filesystem::path names = scratch.write("names.ext", "subjectAltName=DNS:localhost\n");
  run("/usr/bin/openssl",
      {"x509", "-req", "-in", (dir / "broker.csr").string(), "-CA", made.authority.string(),
       "-CAkey", (dir / "authority.key").string(), "-CAcreateserial", "-out",
       made.brokerCertificate.string(), "-days", "2", "-extfile", names.string()},
      dir);
  return made;
}

} // namespace

const TestCertificates &testCertificates() {
  static const testsupport::ScratchDir dir;
  static const TestCertificates made = makeCertificates(dir);
  return made;
}

BrokerProcess::BrokerProcess(BrokerOptions options)
    // Free ports for mosquitto to bind itself.
    : port_(options.port != 0 ? options.port : testsupport::freePort()) {
  std::string config = "user root\npersistence false\nlog_dest stderr\n"
                       "log_type error\nlog_type warning\nlog_type notice\nlog_type information\n"
                       "per_listener_settings false\n";
  if (options.passwords) {
    run("/usr/bin/mosquitto_passwd",
        {"-b", "-c", (dir_.path() / "passwords").string(), std::string(kBrokerUser),
         std::string(kBrokerPassword)},
        dir_.path());
    config += "allow_anonymous false\npassword_file " + (dir_.path() / "passwords").string() + "\n";
  } else {
    config += "allow_anonymous true\n";
  }
  config += "listener " + std::to_string(port_) + " 127.0.0.1\n";
  if (options.tls) {
    const TestCertificates &certificates = testCertificates();
    tlsPort_ = testsupport::freePort();
    config += "listener " + std::to_string(tlsPort_) + " 127.0.0.1\ncafile " +
              certificates.authority.string() + "\ncertfile " +
              certificates.brokerCertificate.string() + "\nkeyfile " +
              certificates.brokerKey.string() + "\n";
  }
  dir_.write("mosquitto.conf", config);
  child_ = std::make_unique<testsupport::ChildProcess>(
      "/usr/sbin/mosquitto",
      std::vector<std::string>{"-c", (dir_.path() / "mosquitto.conf").string()},
      dir_.path() / "broker.out", dir_.path() / "broker.log");
  if (!waitForLog("running", 1, testsupport::kProcessWait)) {
    stop();
    throw std::runtime_error("mosquitto did not start: " + log());
  }
}

void BrokerProcess::stop() {
  child_->stop(testsupport::kProcessWait);
}

std::string BrokerProcess::log() const {
  return dir_.read("broker.log");
}

bool BrokerProcess::waitForLog(std::string_view text, int times,
                               std::chrono::milliseconds wait) const {
  return testsupport::eventually([&] { return testsupport::occurrences(log(), text) >= times; },
                                 wait);
}

} // namespace mqtt_test

#include "broker_process.h"

#include "eventually.h"
#include "loopback_socket.h"
#include "run_to_end.h"
#include "substrings.h"
#include "waits.h"

#include <csignal>
#include <functional>
#include <stdexcept>

namespace mqtt_test {
namespace {

void run(const std::string &program, const std::vector<std::string> &arguments,
         const std::filesystem::path &dir) {
  const auto finished = testsupport::runToEnd(program, arguments, {}, "", dir);
  if (finished.exitStatus != 0) {
    throw std::runtime_error(program + " failed: " + finished.standardError);
  }
}

} // namespace

const testsupport::TestCertificates &testCertificates() {
  static const testsupport::TestCertificates made("DNS:localhost");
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
    const testsupport::TestCertificates &certificates = testCertificates();
    tlsPort_ = options.tlsPort != 0 ? options.tlsPort : testsupport::freePort();
    config += "listener " + std::to_string(tlsPort_) + " 127.0.0.1\ncafile " +
              certificates.ca().string() + "\ncertfile " + certificates.serverCert().string() +
              "\nkeyfile " + certificates.serverKey().string() + "\n";
    if (options.clientCertificates) {
      config += "require_certificate true\n";
    }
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
  resume(); // a paused broker would not heed the stop
  child_->stop(testsupport::kProcessWait);
}

void BrokerProcess::pause() {
  ::kill(child_->pid(), SIGSTOP);
}

void BrokerProcess::resume() {
  ::kill(child_->pid(), SIGCONT);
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

#include "broker_process.h"

#include "loopback_socket.h"
#include "sim_process.h"
#include "waits.h"

#include <csignal>
#include <functional>
#include <stdexcept>
#include <thread>

namespace mqtt_test {
namespace {

using namespace std::chrono_literals;

unsigned short freePort() {
  return testsupport::bindLoopback().port; // released again at once; mosquitto binds it itself
}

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
                        dir / "broker.key",    dir / "client.crt",          dir / "client.key"};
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
  request({"req", "-keyout", made.clientKey.string(), "-out", (dir / "client.csr").string(),
           "-subj", "/CN=qx40-mqtt"});
  run("/usr/bin/openssl",
      {"x509", "-req", "-in", (dir / "client.csr").string(), "-CA", made.authority.string(),
       "-CAkey", (dir / "authority.key").string(), "-CAcreateserial", "-out",
       made.clientCertificate.string(), "-days", "2"},
      dir);
  return made;
}

} // namespace

const TestCertificates &testCertificates() {
  static const testsupport::ScratchDir dir;
  static const TestCertificates made = makeCertificates(dir);
  return made;
}

int occurrences(std::string_view haystack, std::string_view text) {
  int count = 0;
  for (std::size_t at = haystack.find(text); at != std::string_view::npos;
       at = haystack.find(text, at + text.size())) {
    ++count;
  }
  return count;
}

bool eventually(const std::function<bool()> &condition, std::chrono::milliseconds wait) {
  const auto end = std::chrono::steady_clock::now() + wait;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= end) {
      return condition();
    }
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

BrokerProcess::BrokerProcess(BrokerOptions options)
    : port_(options.port != 0 ? options.port : freePort()) {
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
    tlsPort_ = options.tlsPort != 0 ? options.tlsPort : freePort();
    config += "listener " + std::to_string(tlsPort_) + " 127.0.0.1\ncafile " +
              certificates.authority.string() + "\ncertfile " +
              certificates.brokerCertificate.string() + "\nkeyfile " +
              certificates.brokerKey.string() + "\n";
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
  return eventually([&] { return occurrences(log(), text) >= times; }, wait);
}

} // namespace mqtt_test

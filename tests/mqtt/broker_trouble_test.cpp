// The broker link when the broker is not what the configuration expects: each trouble is one
// clear log line, the bridge keeps trying, and no password reaches the log.
#include "child_output.h"
#include "eventually.h"
#include "loopback_socket.h"
#include "sim_process.h"
#include "site_fixture.h"
#include "substrings.h"

#include <arpa/inet.h>
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>
#include <netinet/in.h>
#include <sstream>
#include <sys/socket.h>

namespace mqtt_test {
namespace {

const std::string kBridgeAvailability = "qx40/bridge/availability";
const WatcherLogin kLogin{std::string(kBrokerUser), std::string(kBrokerPassword)};

std::vector<std::string> simArguments() {
  return {"--port", "0", "--exit-after", "120"};
}

// The broker's user, the password from BROKER_PASSWORD.
std::string brokerLogin() {
  return "  username: " + std::string(kBrokerUser) + "\n  password_env: BROKER_PASSWORD\n";
}

TEST(BrokerTrouble, AWrongPasswordIsOneLineAndRetriesAndTheRightOneConnects) {
  const testsupport::ScratchDir dir;
  const BrokerProcess broker({.passwords = true});
  testsupport::SimProcess sim(simArguments());
  const auto config = writeBridgeConfig(dir, "bridge.yml", moduleEntry("m1", sim.port()),
                                        broker.port(), brokerLogin());
  {
    BridgeProcess bridge(dir, config, {"BROKER_PASSWORD=wrong-secret"});
    ASSERT_TRUE(broker.waitForLog("not authorised", 2, kEventWait)) << broker.log();
    EXPECT_TRUE(bridge.waitForLog("refused", 1, kEventWait)) << bridge.log();
    EXPECT_EQ(testsupport::occurrences(bridge.log(), "refused"), 1) << bridge.log();
    EXPECT_EQ(bridge.log().find("wrong-secret"), std::string::npos) << bridge.log();
  }
  TopicWatcher watcher(broker.port(), {kBridgeAvailability}, kLogin);
  BridgeProcess bridge(dir, config, {"BROKER_PASSWORD=" + std::string(kBrokerPassword)});
  EXPECT_TRUE(watcher.waitUntil(atLeast(1, kBridgeAvailability, "online"), kEventWait))
      << bridge.log();
  EXPECT_EQ(bridge.log().find(kBrokerPassword), std::string::npos) << bridge.log();
}

TEST(BrokerTrouble, MqttsVerifiesTheBrokersAuthorityAndName) {
  const testsupport::ScratchDir dir;
  const BrokerProcess broker({.tls = true});
  testsupport::SimProcess sim(simArguments());
  const testsupport::TestCertificates &certificates = testCertificates();
  const std::string modules = moduleEntry("m1", sim.port());
  const auto mqtts = [&](std::string_view host, const std::filesystem::path &authority) {
    return "  broker: mqtts://" + std::string(host) + ":" + std::to_string(broker.tlsPort()) +
           "\n  ca_file: " + authority.string() + "\n";
  };
  const auto tlsConfig = [&](std::string_view file, std::string_view host,
                             const std::filesystem::path &authority) {
    return dir.write(std::string(file), "modules:\n" + modules + "mqtt:\n" +
                                            mqtts(host, authority) + "  keepalive: 5s\n");
  };
  {
    BridgeProcess wrongAuthority(dir,
                                 tlsConfig("other.yml", "localhost", certificates.strangerCert()));
    ASSERT_TRUE(wrongAuthority.waitForLog(
        "the broker's certificate is signed by none of the authorities of ca_file " +
            certificates.strangerCert().string(),
        1, kEventWait))
        << wrongAuthority.log();
    ASSERT_TRUE(broker.waitForLog("New connection from", 2, kEventWait)) << broker.log();
    EXPECT_EQ(testsupport::occurrences(wrongAuthority.log(), "cannot connect"), 1)
        << wrongAuthority.log();
  }
  {
    // The certificate names localhost only.
    BridgeProcess wrongName(dir, tlsConfig("name.yml", "127.0.0.1", certificates.ca()));
    EXPECT_TRUE(
        wrongName.waitForLog("the broker's certificate does not name 127.0.0.1", 1, kEventWait))
        << wrongName.log();
  }
  TopicWatcher watcher(broker.port(), {kBridgeAvailability});
  BridgeProcess bridge(dir, tlsConfig("right.yml", "localhost", certificates.ca()));
  EXPECT_TRUE(watcher.waitUntil(atLeast(1, kBridgeAvailability, "online"), kEventWait))
      << bridge.log();
}

TEST(BrokerTrouble, ABrokerDownAtTheStartIsOneLineAndTheBridgeConnectsWhenItComes) {
  const testsupport::ScratchDir dir;
  const unsigned short port = [] {
    const BrokerProcess probe; // a free port, released when it ends
    return probe.port();
  }();
  testsupport::SimProcess sim(simArguments());
  BridgeProcess bridge(dir,
                       writeBridgeConfig(dir, "bridge.yml", moduleEntry("m1", sim.port()), port));
  ASSERT_TRUE(bridge.waitForLog("cannot connect to the broker", 1, kEventWait)) << bridge.log();
  ASSERT_TRUE(bridge.waitForLog("module m1: online", 1, kEventWait)) << bridge.log();
  const BrokerProcess broker({.port = port});
  TopicWatcher watcher(port, {kBridgeAvailability, "qx40/m1/state"});
  EXPECT_TRUE(watcher.waitUntil(atLeast(1, kBridgeAvailability, "online"), kEventWait))
      << bridge.log();
  EXPECT_TRUE(watcher.waitUntil(atLeast(1, "qx40/m1/state"), kEventWait)) << bridge.log();
  EXPECT_EQ(testsupport::occurrences(bridge.log(), "cannot connect to the broker"), 1)
      << bridge.log();
}

TEST(BrokerTrouble, ABrokerThatWantsAClientCertificateIsSaidSoAndTheCertificateConnects) {
  const testsupport::ScratchDir dir;
  const BrokerProcess broker({.tls = true, .clientCertificates = true});
  testsupport::SimProcess sim(simArguments());
  const testsupport::TestCertificates &certificates = testCertificates();
  const auto tlsConfig = [&](std::string_view file, const std::string &more) {
    return dir.write(std::string(file),
                     "modules:\n" + moduleEntry("m1", sim.port()) +
                         "mqtt:\n  broker: mqtts://localhost:" + std::to_string(broker.tlsPort()) +
                         "\n  ca_file: " + certificates.ca().string() + "\n" + more);
  };
  {
    BridgeProcess without(dir, tlsConfig("without.yml", ""));
    EXPECT_TRUE(without.waitForLog("the broker requires a client certificate", 1, kEventWait))
        << without.log();
  }
  TopicWatcher watcher(broker.port(), {kBridgeAvailability});
  BridgeProcess with(
      dir, tlsConfig("with.yml", "  cert_file: " + certificates.clientCert().string() +
                                     "\n  key_file: " + certificates.clientKey().string() + "\n"));
  EXPECT_TRUE(watcher.waitUntil(atLeast(1, kBridgeAvailability, "online"), kEventWait))
      << with.log();
}

// The system's authorities, which the test's are made through SSL_CERT_FILE.
TEST(BrokerTrouble, MqttsWithTheSystemsAuthoritiesConnectsAgainAfterTheBrokerRestarts) {
  const testsupport::ScratchDir dir;
  auto broker = std::make_unique<BrokerProcess>(BrokerOptions{.tls = true});
  const unsigned short port = broker->port();
  const unsigned short tlsPort = broker->tlsPort();
  testsupport::SimProcess sim(simArguments());
  const auto config =
      dir.write("bridge.yml", "modules:\n" + moduleEntry("m1", sim.port()) +
                                  "mqtt:\n  broker: mqtts://localhost:" + std::to_string(tlsPort) +
                                  "\n  keepalive: 5s\n");
  BridgeProcess bridge(dir, config, {"SSL_CERT_FILE=" + testCertificates().ca().string()});
  ASSERT_TRUE(bridge.waitForLog("connected to the broker", 1, kEventWait)) << bridge.log();
  broker->stop();
  ASSERT_TRUE(bridge.waitForLog("lost the broker", 1, kEventWait)) << bridge.log();
  broker.reset();
  broker =
      std::make_unique<BrokerProcess>(BrokerOptions{.tls = true, .port = port, .tlsPort = tlsPort});
  EXPECT_TRUE(bridge.waitForLog("connected to the broker", 2, kEventWait)) << bridge.log();
}

// Connections to `port` that wait for the other side's answer to their first packet.
int connectionsWaitingFor(unsigned short port) {
  char remote[8];
  std::snprintf(remote, sizeof remote, ":%04X", port);
  int count = 0;
  std::istringstream table(testsupport::fileBytes("/proc/net/tcp"));
  for (std::string line; std::getline(table, line);) {
    std::istringstream fields(line);
    std::string slot, local, peer, state;
    fields >> slot >> local >> peer >> state;
    count += peer.ends_with(remote) && state == "02" ? 1 : 0; // SYN_SENT
  }
  return count;
}

TEST(BrokerTrouble, ABrokerThatDropsConnectionAttemptsHoldsUpNeitherPollsNorTheStop) {
  // A listener whose backlog is full: the system drops every further connection attempt.
  const testsupport::LoopbackSocket broker = testsupport::bindLoopback();
  ASSERT_EQ(::listen(broker.socket.get(), 0), 0);
  const testsupport::LoopbackSocket filler = testsupport::bindLoopback();
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(broker.port);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(filler.socket.get(), reinterpret_cast<sockaddr *>(&to), sizeof to), 0);
  const int waitingBefore = connectionsWaitingFor(broker.port);

  const testsupport::ScratchDir dir;
  testsupport::SimProcess sim(simArguments());
  BridgeProcess bridge(
      dir, writeBridgeConfig(dir, "bridge.yml", moduleEntry("m1", sim.port()), broker.port));
  ASSERT_TRUE(testsupport::eventually(
      [&] { return connectionsWaitingFor(broker.port) > waitingBefore; }, kEventWait));
  EXPECT_TRUE(bridge.waitForLog("module m1: online", 1, kEventWait)) << bridge.log();
  EXPECT_EQ(bridge.stop(), 0) << bridge.log();
}

TEST(BrokerTrouble, TwoBridgesWithOneClientIdAreToldSo) {
  const testsupport::ScratchDir dir;
  const BrokerProcess broker;
  testsupport::SimProcess sim(simArguments());
  const auto site = [&](std::string_view prefix) {
    return writeBridgeConfig(dir, std::string(prefix) + ".yml", moduleEntry("m1", sim.port()),
                             broker.port(), "  topic_prefix: " + std::string(prefix) + "\n");
  };
  BridgeProcess first(dir, site("siteA"));
  ASSERT_TRUE(first.waitForLog("connected to the broker", 1, kEventWait)) << first.log();
  BridgeProcess second(dir, site("siteB"));
  EXPECT_TRUE(first.waitForLog("another client probably uses the same client_id 'qx40-mqtt-test'",
                               1, kEventWait))
      << first.log();
}

} // namespace
} // namespace mqtt_test

// The broker link when the broker is not what the configuration expects: each trouble is one
// clear log line, the bridge keeps trying, and no password reaches the log.
#include "sim_process.h"
#include "site_fixture.h"
#include "substrings.h"

#include <gtest/gtest.h>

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
    ASSERT_TRUE(wrongAuthority.waitForLog("certificate verify failed", 1, kEventWait))
        << wrongAuthority.log();
    ASSERT_TRUE(broker.waitForLog("New connection from", 2, kEventWait)) << broker.log();
    EXPECT_EQ(testsupport::occurrences(wrongAuthority.log(), "cannot connect"), 1)
        << wrongAuthority.log();
  }
  {
    // The certificate names localhost only.
    BridgeProcess wrongName(dir, tlsConfig("name.yml", "127.0.0.1", certificates.ca()));
    EXPECT_TRUE(wrongName.waitForLog("cannot connect", 1, kEventWait)) << wrongName.log();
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

} // namespace
} // namespace mqtt_test

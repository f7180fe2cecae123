// The mqtt block's settings that reach the broker link: the default client id, a broker URL that
// carries a secret, and TLS files that cannot serve, each refused at load as --check-config does.
#include "broker_process.h"
#include "mqtt/bridge_config.h"
#include "scratch_dir.h"

#include <gtest/gtest.h>

namespace {

std::optional<std::string> environment(const std::string &) {
  return "pelto";
}

const std::string kModule = "modules:\n  m1: {address: 127.0.0.1, password_env: PW}\n";

TEST(BrokerSettings, TheDefaultClientIdTellsTwoSitesOfOneHostApart) {
  const testsupport::ScratchDir dir;
  const auto clientId = [&](const std::string &mqtt) {
    return mqtt::loadBridgeConfig(dir.write("bridge.yml", kModule + mqtt), "host", environment)
        .config.broker.clientId;
  };
  EXPECT_EQ(clientId(""), "qx40-mqtt-host");
  EXPECT_EQ(clientId("mqtt:\n"), "qx40-mqtt-host");
  EXPECT_EQ(clientId("mqtt:\n  topic_prefix: qx40\n"), "qx40-mqtt-host");
  EXPECT_EQ(clientId("mqtt:\n  topic_prefix: siteA\n"), "qx40-mqtt-host-siteA");
  EXPECT_EQ(clientId("mqtt:\n  topic_prefix: sites/B\n"), "qx40-mqtt-host-sites-B");
  EXPECT_EQ(clientId("mqtt:\n  topic_prefix: siteA\n  client_id: mine\n"), "mine");
}

TEST(BrokerSettings, BrokerUrlsAndTlsFilesThatCannotServeAreRefusedByName) {
  const testsupport::ScratchDir dir;
  const testsupport::TestCertificates &made = mqtt_test::testCertificates();
  dir.write("empty.crt", "");
  const auto tls = [&](const std::string &files) {
    return kModule + "mqtt:\n  broker: mqtts://localhost\n" + files;
  };
  struct Bad {
    std::string yaml;
    std::string message;
  };
  for (const Bad &bad : std::vector<Bad>{
           {kModule + "mqtt:\n  broker: mqtt://qx40:hunter2@broker:1883\n",
            "mqtt: broker must not carry a user name or password: give them as username and "
            "password_file"},
           {kModule + "mqtt:\n  broker: mqtts://hunter2@broker\n", "mqtt: broker must not carry"},
           {tls("  ca_file: empty.crt\n"),
            "ca_file " + (dir.path() / "empty.crt").string() + " holds no certificate"},
           {tls("  ca_file: " + made.serverKey().string() + "\n"), "holds no certificate"},
           {tls("  cert_file: " + made.clientCert().string() +
                "\n  key_file: " + made.serverKey().string() + "\n"),
            "cert_file " + made.clientCert().string() + " does not match key_file " +
                made.serverKey().string()},
           {tls("  cert_file: " + made.clientKey().string() +
                "\n  key_file: " + made.clientKey().string() + "\n"),
            "holds no certificate"},
       }) {
    const auto file = dir.write("bad.yml", bad.yaml);
    try {
      mqtt::loadBridgeConfig(file, "host", environment);
      ADD_FAILURE() << "loaded: " << bad.yaml;
    } catch (const module_config::ConfigError &error) {
      const std::string message = error.what();
      EXPECT_TRUE(message.starts_with(file.string() + ": mqtt: ")) << message;
      EXPECT_NE(message.find(bad.message), std::string::npos) << message;
      EXPECT_EQ(message.find("hunter2"), std::string::npos) << message;
    }
  }
  const auto good =
      tls("  ca_file: " + made.ca().string() + "\n  cert_file: " + made.clientCert().string() +
          "\n  key_file: " + made.clientKey().string() + "\n");
  EXPECT_NO_THROW(mqtt::loadBridgeConfig(dir.write("good.yml", good), "host", environment));
}

} // namespace

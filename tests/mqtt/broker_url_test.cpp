// The broker's URL and the names that stand in topics.
#include "mqtt/broker_url.h"
#include "mqtt/topic_names.h"

#include <gtest/gtest.h>

namespace {

TEST(BrokerUrl, SchemesHostsAndPorts) {
  struct Good {
    const char *url;
    bool tls;
    const char *host;
    int port;
  };
  for (const Good &good : {Good{"mqtt://127.0.0.1:1883", false, "127.0.0.1", 1883},
                           Good{"mqtt://broker", false, "broker", 1883},
                           Good{"mqtts://broker.example", true, "broker.example", 8883},
                           Good{"mqtts://[::1]:8884", true, "::1", 8884},
                           Good{"mqtt://[fe80::1]", false, "fe80::1", 1883}}) {
    const auto url = mqtt::parseBrokerUrl(good.url);
    // Fatal, because the next lines dereference the result.
    ASSERT_TRUE(url) << good.url;
    EXPECT_EQ(url->tls, good.tls) << good.url;
    EXPECT_EQ(url->host, good.host) << good.url;
    EXPECT_EQ(url->port, good.port) << good.url;
  }
  // Each entry breaks one rule: the scheme is lower case, a host is required, and no user, path or
  // space is accepted. A port is plain digits from 1 to 65535, so 0, 65536, "+1" and "1 " are all
  // refused.
  for (const char *bad :
       {"", "mqtt://", "tcp://h:1", "MQTT://h", "mqtt://h:", "mqtt://h:0", "mqtt://h:65536",
        "mqtt://h:+1", "mqtt://h:1/x", "mqtt://u@h", "mqtt://u:p@h:1", "mqtt://[::1", "mqtt://[]:1",
        "mqtt://[::1]x", "mqtt://h h", "mqtt://h:1 "}) {
    EXPECT_FALSE(mqtt::parseBrokerUrl(bad)) << bad;
  }
}

TEST(TopicNames, SafeLevelsAndPaths) {
  EXPECT_TRUE(mqtt::isSafeTopicLevel("boiler-room_2"));
  // 64 bytes is the longest level accepted, and the 65 in the list below is one too many.
  EXPECT_TRUE(mqtt::isSafeTopicLevel(std::string(64, 'a')));
  // The last entry gives its length, 3, because a constructor from a plain C string would stop at
  // the zero byte and test just "a".
  for (const std::string &bad :
       {std::string(), std::string(65, 'a'), std::string("a/b"), std::string("a+"),
        std::string("#"), std::string("a b"), std::string("caf\xC3\xA9"), std::string("a\0b", 3)}) {
    EXPECT_FALSE(mqtt::isSafeTopicLevel(bad)) << bad;
  }
  EXPECT_TRUE(mqtt::isSafeTopicPath("site/qx40"));
  // A path may hold slashes, but no level of it may be empty: a leading, trailing or doubled slash
  // fails, as do the wildcards.
  for (const char *bad : {"", "/qx40", "qx40/", "a//b", "a/+/b", "a/#"}) {
    EXPECT_FALSE(mqtt::isSafeTopicPath(bad)) << bad;
  }
  const mqtt::BridgeTopics topics("site/qx40", "ha");
  EXPECT_EQ(topics.moduleState("m1"), "site/qx40/m1/state");
  EXPECT_EQ(topics.moduleAvailability("m1"), "site/qx40/m1/availability");
  EXPECT_EQ(topics.moduleDiagnostics("m1"), "site/qx40/m1/diagnostics");
  EXPECT_EQ(topics.bridgeAvailability(), "site/qx40/bridge/availability");
  EXPECT_EQ(topics.bridgeIndex(), "site/qx40/bridge/modules");
  EXPECT_EQ(topics.hubStatus(), "ha/status");
  EXPECT_EQ(topics.discoveryConfig("sensor", "m1", "analog_1"),
            "ha/sensor/qx40_site_qx40_m1/analog_1/config"); // the prefix is no default
}

} // namespace

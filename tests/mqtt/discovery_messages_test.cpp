// The 48 discovery configurations of a module, as documents.
#include "mqtt/discovery_messages.h"
#include "mqtt/unit_device_class.h"
#include "readings/reading_extraction.h"
#include "status_document.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <set>

namespace {

using nlohmann::json;

const mqtt::BridgeTopics topics("qx40", "homeassistant");

TEST(DiscoveryMessages, FortyEightEntitiesOfOneDeviceEachWithItsOwnIdAndBothAvailabilities) {
  const std::string document = testsupport::statusDocument();
  const auto labels = mqtt::entityLabels(readings::readInputs(document));
  const auto messages = mqtt::discoveryMessages(topics, "boiler", labels, "9.9.9");
  ASSERT_EQ(messages.size(), 48u);
  std::set<std::string> ids;
  std::set<std::string> topicNames;
  std::map<std::string, int> components;
  for (const auto &message : messages) {
    const json config = json::parse(message.payload);
    ids.insert(config.at("unique_id").get<std::string>());
    topicNames.insert(message.topic);
    ++components[message.topic.substr(0, message.topic.find("/qx40_"))];
    const std::string object = config.at("unique_id").get<std::string>().substr(12);
    EXPECT_TRUE(message.topic.ends_with("/qx40_boiler/" + object + "/config")) << message.topic;
    EXPECT_EQ(config.at("device"), (json{{"identifiers", {"qx40_boiler"}},
                                         {"name", "boiler"},
                                         {"manufacturer", "Orvane"},
                                         {"model", "QX-40"}}));
    EXPECT_EQ(config.at("origin"), (json{{"name", "qx40-mqtt"}, {"sw_version", "9.9.9"}}));
    EXPECT_EQ(config.at("availability"), (json{{{"topic", "qx40/bridge/availability"}},
                                               {{"topic", "qx40/boiler/availability"}}}));
    EXPECT_EQ(config.at("availability_mode"), "all");
    EXPECT_EQ(config.at("state_topic"), "qx40/boiler/state");
  }
  EXPECT_EQ(ids.size(), 48u);
  const auto expected = mqtt::discoveryTopics(topics, "boiler");
  EXPECT_EQ(topicNames, std::set<std::string>(expected.begin(), expected.end()));
  EXPECT_EQ(components["homeassistant/binary_sensor"], 16);
  EXPECT_EQ(components["homeassistant/sensor"], 32);
}

json configOf(const std::vector<mqtt::RetainedMessage> &messages, std::string_view object) {
  for (const auto &message : messages) {
    std::string suffix = "/";
    suffix += object;
    suffix += "/config";
    if (message.topic.ends_with(suffix)) {
      return json::parse(message.payload);
    }
  }
  return nullptr;
}

TEST(DiscoveryMessages, NamesUnitsAndClassesFollowTheModulesTexts) {
  mqtt::EntityLabels labels;
  labels.names.assign(32, "");
  labels.names[0] = "Door \"A\"\r\nnext";
  labels.names[16] = "Tank";
  labels.measures = {"mA",
                     "",
                     "l/min",
                     "\xC2\xB0"
                     "C",
                     "%",
                     "",
                     "",
                     ""};
  const auto messages = mqtt::discoveryMessages(topics, "m", labels, "1");

  const json door = configOf(messages, "digital_1");
  EXPECT_EQ(door.at("name"), "Door \"A\"\r\nnext");
  EXPECT_EQ(door.at("value_template"), "{{ value_json.digital[0].state }}");
  EXPECT_EQ(door.at("payload_on"), "1");
  EXPECT_EQ(door.at("payload_off"), "0");
  EXPECT_EQ(configOf(messages, "digital_1_count").at("name"), "Door \"A\"\r\nnext count");
  EXPECT_EQ(configOf(messages, "digital_1_count").at("state_class"), "total_increasing");
  EXPECT_EQ(configOf(messages, "digital_2").at("name"), "Digital input 2");
  EXPECT_EQ(configOf(messages, "digital_2_count").at("name"), "Digital input 2 count");

  const json tank = configOf(messages, "analog_1");
  EXPECT_EQ(tank.at("name"), "Tank");
  EXPECT_EQ(tank.at("unit_of_measurement"), "mA");
  EXPECT_EQ(tank.at("device_class"), "current");
  EXPECT_EQ(tank.at("state_class"), "measurement");
  EXPECT_EQ(tank.at("value_template"), "{{ value_json.analog[0].value }}");
  const json empty = configOf(messages, "analog_2");
  EXPECT_EQ(empty.at("name"), "Analog input 2");
  EXPECT_FALSE(empty.contains("unit_of_measurement"));
  EXPECT_FALSE(empty.contains("device_class"));
  EXPECT_FALSE(configOf(messages, "analog_3").contains("device_class")); // l/min: not HA's unit
  EXPECT_EQ(configOf(messages, "analog_4").at("device_class"), "temperature");
  EXPECT_FALSE(configOf(messages, "analog_5").contains("device_class")); // % : several classes

  const json temperature = configOf(messages, "temperature_8");
  EXPECT_EQ(temperature.at("name"), "Temperature input 8");
  EXPECT_EQ(temperature.at("device_class"), "temperature");
  EXPECT_EQ(temperature.at("unit_of_measurement"), "\xC2\xB0"
                                                   "C");
  EXPECT_EQ(temperature.at("value_template"), "{{ value_json.temperature[7].value }}");
}

TEST(UnitDeviceClass, OnlyUnitsThatOneClassLists) {
  EXPECT_EQ(mqtt::analogDeviceClass("V"), "voltage");
  EXPECT_EQ(mqtt::analogDeviceClass("bar"), "pressure");
  EXPECT_EQ(mqtt::analogDeviceClass("lx"), "illuminance");
  for (const std::string_view unit : {"", "v", "ppm", "%", "lux", "l/min", "V "}) {
    EXPECT_FALSE(mqtt::analogDeviceClass(unit)) << unit;
  }
}

} // namespace

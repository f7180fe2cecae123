// The discovery configurations of a module and of the bridge, as documents.
#include "mqtt/discovery_messages.h"
#include "mqtt/hub_text.h"
#include "mqtt/unit_device_class.h"
#include "readings/reading_extraction.h"
#include "status_document.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <set>

namespace {

using nlohmann::json;

// The prefix "qx40" is the default, which adds nothing to a node's name: module boiler becomes
// qx40_boiler. The tests of other prefixes build their own topics.
const mqtt::BridgeTopics topics("qx40", "homeassistant");
const mqtt::DeviceFacts facts{"9.9.9", "http://192.0.2.40:9696/"};

// The 51 are 16 digital inputs with a state and a count each (32), 8 analog, 8 temperature and 3
// diagnostic entities. Only the 16 digital states are binary sensors, which leaves 16 + 8 + 8 + 3
// = 35 sensors.
TEST(DiscoveryMessages, FiftyOneEntitiesOfOneDeviceEachWithItsOwnIdAndItsAvailabilities) {
  const std::string document = testsupport::statusDocument();
  const auto labels = mqtt::entityLabels(readings::readInputs(document));
  const auto messages = mqtt::discoveryMessages(topics, "boiler", labels, {}, facts);
  ASSERT_EQ(messages.size(), 51u);
  std::set<std::string> ids;
  std::set<std::string> topicNames;
  std::map<std::string, int> components;
  int diagnostics = 0;
  for (const auto &message : messages) {
    const json config = json::parse(message.payload);
    ids.insert(config.at("unique_id").get<std::string>());
    topicNames.insert(message.topic);
    // The part before the node names the component: "homeassistant/sensor/qx40_boiler/..." is
    // counted under "homeassistant/sensor".
    ++components[message.topic.substr(0, message.topic.find("/qx40_"))];
    // The first 12 characters are "qx40_boiler_". The rest, such as "digital_1", must also be the
    // object level of the topic, so that id and topic name the same entity.
    const std::string object = config.at("unique_id").get<std::string>().substr(12);
    EXPECT_TRUE(message.topic.ends_with("/qx40_boiler/" + object + "/config")) << message.topic;
    EXPECT_EQ(config.at("device"), (json{{"identifiers", {"qx40_boiler"}},
                                         {"name", "boiler"},
                                         {"manufacturer", "Orvane"},
                                         {"model", "QX-40"},
                                         {"configuration_url", "http://192.0.2.40:9696/"},
                                         {"via_device", "qx40_bridge"}}));
    EXPECT_EQ(config.at("origin"), (json{{"name", "qx40-mqtt"}, {"sw_version", "9.9.9"}}));
    if (config.value("entity_category", "") == "diagnostic") {
      ++diagnostics; // shown while the module is offline: they say why
      EXPECT_EQ(config.at("availability"), (json{{{"topic", "qx40/bridge/availability"}}}));
      EXPECT_EQ(config.at("state_topic"), "qx40/boiler/diagnostics");
      continue;
    }
    // The other entities depend on both topics, and mode "all" makes them unavailable as soon as
    // either the bridge or the module is offline.
    EXPECT_EQ(config.at("availability"), (json{{{"topic", "qx40/bridge/availability"}},
                                               {{"topic", "qx40/boiler/availability"}}}));
    EXPECT_EQ(config.at("availability_mode"), "all");
    EXPECT_EQ(config.at("state_topic"), "qx40/boiler/state");
  }
  EXPECT_EQ(ids.size(), 51u);
  EXPECT_EQ(diagnostics, 3);
  // discoveryTopics() lists the topics without making the payloads, so it must name exactly those
  // that discoveryMessages() uses. The sets leave the order open.
  const auto expected = mqtt::discoveryTopics(topics, "boiler");
  EXPECT_EQ(topicNames, std::set<std::string>(expected.begin(), expected.end()));
  EXPECT_EQ(components["homeassistant/binary_sensor"], 16);
  EXPECT_EQ(components["homeassistant/sensor"], 35);
}

// Returns the parsed configuration of one entity. The object has to fill a whole topic level, so
// "digital_1" finds neither digital_10 nor digital_1_count. When nothing matches the result is a
// JSON null, on which at() throws and contains() is false.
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
  // One list holds the names of all inputs, digital ones first: index 0 is digital_1 and index 16
  // is analog_1. The measures have a list of their own, with index 0 for analog_1.
  labels.names.assign(32, "");
  labels.names[0] = "Door \"A\"";
  labels.names[16] = "Tank";
  // The degree sign and the C are separate literals because a hex escape takes every hex digit
  // that follows, and C is one.
  labels.measures = {"mA",
                     "",
                     "l/min",
                     "\xC2\xB0"
                     "C",
                     "%",
                     "Wh",
                     "kWh",
                     ""};
  const auto messages = mqtt::discoveryMessages(topics, "m", labels, {}, facts);

  const json door = configOf(messages, "digital_1");
  EXPECT_EQ(door.at("name"), "Door \"A\"");
  // Objects count from 1 but the arrays of the state document from 0, so digital_1 reads
  // digital[0] and, further down, temperature_8 reads temperature[7].
  EXPECT_EQ(door.at("value_template"), "{{ value_json.digital[0].state }}");
  EXPECT_EQ(door.at("payload_on"), "1");
  EXPECT_EQ(door.at("payload_off"), "0");
  EXPECT_FALSE(door.contains("device_class"));
  EXPECT_EQ(configOf(messages, "digital_1_count").at("name"), "Door \"A\" count");
  EXPECT_EQ(configOf(messages, "digital_1_count").at("state_class"), "total_increasing");
  // An empty name gives way to a default made of the kind and the number, and the count's name is
  // built on whichever name was chosen.
  EXPECT_EQ(configOf(messages, "digital_2").at("name"), "Digital input 2");
  EXPECT_EQ(configOf(messages, "digital_2_count").at("name"), "Digital input 2 count");

  const json tank = configOf(messages, "analog_1");
  EXPECT_EQ(tank.at("name"), "Tank");
  EXPECT_EQ(tank.at("unit_of_measurement"), "mA");
  EXPECT_EQ(tank.at("device_class"), "current");
  EXPECT_EQ(tank.at("state_class"), "measurement");
  EXPECT_EQ(tank.at("value_template"), "{{ value_json.analog[0].value }}");
  // An empty measure leaves the unit key out altogether instead of sending an empty unit.
  const json empty = configOf(messages, "analog_2");
  EXPECT_EQ(empty.at("name"), "Analog input 2");
  EXPECT_FALSE(empty.contains("unit_of_measurement"));
  EXPECT_FALSE(empty.contains("device_class"));
  EXPECT_FALSE(configOf(messages, "analog_3").contains("device_class")); // l/min: not HA's unit
  EXPECT_EQ(configOf(messages, "analog_4").at("device_class"), "temperature");
  EXPECT_FALSE(configOf(messages, "analog_5").contains("device_class")); // % : several classes
  for (const std::string_view meter : {"analog_6", "analog_7"}) {        // the hub warns on
    EXPECT_EQ(configOf(messages, meter).at("device_class"), "energy");   // a measured energy
    EXPECT_EQ(configOf(messages, meter).at("state_class"), "total_increasing");
  }

  // Labels carry no measure for temperature inputs; their unit and class are fixed.
  const json temperature = configOf(messages, "temperature_8");
  EXPECT_EQ(temperature.at("name"), "Temperature input 8");
  EXPECT_EQ(temperature.at("device_class"), "temperature");
  EXPECT_EQ(temperature.at("unit_of_measurement"), "\xC2\xB0"
                                                   "C");
  EXPECT_EQ(temperature.at("value_template"), "{{ value_json.temperature[7].value }}");

  EXPECT_EQ(configOf(messages, "last_read").at("device_class"), "timestamp");
  // Home Assistant accepts as state of an enum sensor only what its options list, so these texts
  // have to match the outcome names that diagnosticsDocument() writes.
  EXPECT_EQ(configOf(messages, "last_outcome").at("options"),
            (json{"readings", "password refused", "reply not recognised", "unreachable"}));
  EXPECT_EQ(configOf(messages, "read_duration").at("unit_of_measurement"), "ms");
}

// A text set for the hub wins over the module's, field by field, and an empty one leaves the
// module's in place. Every input starts here with the name "module's" and every analog one with
// the unit V, so a field that falls back is easy to tell.
TEST(DiscoveryMessages, HubSettingsOverTheModulesTexts) {
  mqtt::EntityLabels labels;
  labels.names.assign(32, "module's");
  labels.measures.assign(8, "V");
  mqtt::HubSettings hub;
  hub.name = "Boiler room";
  hub.suggestedArea = "Basement";
  // The fields are name, device class, inverted and unit. Inverting swaps the payloads, so that 0
  // means on. The new name also reaches the count entity, "Front door count".
  hub.inputs["digital_1"] = {"Front door", "door", true, ""};
  // With no class given, it is derived from the unit that won: kWh replaces V, so the class is
  // energy and not voltage, and the state class follows it.
  hub.inputs["analog_1"] = {"Meter", "", false, "kWh"};
  // The class is set outright here and the name left empty, so the entity keeps "module's" as its
  // name. A gas class makes the value a running total as well.
  hub.inputs["analog_2"] = {"", "gas", false, "m\xC2\xB3"};
  hub.inputs["temperature_1"] = {"Flow", "", false, ""};
  const auto messages = mqtt::discoveryMessages(topics, "m", labels, hub, facts);

  struct Field {
    std::string_view object, key;
    json value;
  };
  const std::vector<Field> fields{
      {"digital_1", "name", "Front door"},
      {"digital_1", "device_class", "door"},
      {"digital_1", "payload_on", "0"},
      {"digital_1", "payload_off", "1"},
      {"digital_1_count", "name", "Front door count"},
      {"digital_2", "name", "module's"},
      {"analog_1", "name", "Meter"},
      {"analog_1", "unit_of_measurement", "kWh"},
      {"analog_1", "device_class", "energy"},
      {"analog_1", "state_class", "total_increasing"},
      {"analog_2", "name", "module's"},
      {"analog_2", "device_class", "gas"},
      {"analog_2", "state_class", "total_increasing"},
      {"analog_3", "device_class", "voltage"},
      {"temperature_1", "name", "Flow"},
  };
  for (const Field &field : fields) {
    EXPECT_EQ(configOf(messages, field.object).at(field.key), field.value)
        << field.object << " " << field.key;
  }
  // Every message repeats the device block, so the hub's name and area must be in each of them.
  for (const auto &message : messages) {
    const json device = json::parse(message.payload).at("device");
    EXPECT_EQ(device.at("name"), "Boiler room");
    EXPECT_EQ(device.at("suggested_area"), "Basement");
  }
}

// The default prefix leaves the node as qx40_m1, while any other is put into it: siteA gives
// qx40_siteA_m1. A slash becomes an underscore, as in site/c, because the node has to stay a
// single topic level.
TEST(DiscoveryMessages, APrefixOtherThanTheDefaultKeepsTwoSitesIdsAndTopicsApart) {
  struct Case {
    std::string prefix, node;
  };
  const std::vector<Case> cases{{"qx40", "qx40_m1"},
                                {"siteA", "qx40_siteA_m1"},
                                {"siteB", "qx40_siteB_m1"},
                                {"site/c", "qx40_site_c_m1"}};
  // Both sets live across all the sites, and every site has a module m1. An id or topic that left
  // the prefix out would be inserted a second time and fail.
  std::set<std::string> topicsSeen, idsSeen;
  for (const Case &site : cases) {
    const mqtt::BridgeTopics prefixed(site.prefix, "homeassistant");
    const auto messages = mqtt::discoveryMessages(prefixed, "m1", {}, {}, facts);
    for (const auto &message : messages) {
      const json config = json::parse(message.payload);
      const std::string id = config.at("unique_id");
      EXPECT_TRUE(id.starts_with(site.node + "_")) << id;
      // The slashes on both sides check that the node is a whole level and not just part of one.
      EXPECT_NE(message.topic.find("/" + site.node + "/"), std::string::npos) << message.topic;
      EXPECT_EQ(config.at("device").at("identifiers"), json{site.node});
      EXPECT_TRUE(topicsSeen.insert(message.topic).second) << message.topic;
      EXPECT_TRUE(idsSeen.insert(id).second) << id;
    }
    EXPECT_EQ(mqtt::discoveryTopics(prefixed, "m1").front(),
              "homeassistant/binary_sensor/" + site.node + "/digital_1/config");
  }
}

TEST(DiscoveryMessages, TheBridgeIsOneDeviceWithAConnectivitySensorOfItsAvailability) {
  // The sensor's state is the bridge's own availability topic, so the words online and offline
  // serve as its on and off payloads.
  const mqtt::RetainedMessage bridge = mqtt::bridgeDiscovery(topics, "9.9.9");
  EXPECT_EQ(bridge.topic, "homeassistant/binary_sensor/qx40_bridge/connectivity/config");
  const json config = json::parse(bridge.payload);
  EXPECT_EQ(config.at("device_class"), "connectivity");
  EXPECT_EQ(config.at("entity_category"), "diagnostic");
  EXPECT_EQ(config.at("state_topic"), "qx40/bridge/availability");
  EXPECT_EQ(config.at("payload_on"), "online");
  EXPECT_EQ(config.at("payload_off"), "offline");
  EXPECT_FALSE(config.contains("availability")); // off, not unavailable, when the bridge is gone
  EXPECT_EQ(config.at("device").at("identifiers"), json{"qx40_bridge"});
  EXPECT_EQ(config.at("device").at("sw_version"), "9.9.9");
}

TEST(HubText, EntitiesAndReferencesDecodedLineBreaksFolded) {
  // References are decoded once, so "&amp;amp;" ends as "&amp;". Folding also covers breaks that
  // come from a reference, as in "a&#10;b", and CR LF gives one space, not two. References that
  // are unknown, malformed or no valid code point (0, the surrogate D800, 110000 past the end)
  // stay as written. A byte that is not UTF-8, such as a lone E9, becomes the replacement
  // character.
  const std::vector<std::pair<std::string, std::string>> cases{
      {"R&amp;D", "R&D"},
      {"&lt;a&gt; &quot;b&quot; &apos;c&apos;", "<a> \"b\" 'c'"},
      {"&#176;C &#xB0;F &#X2116;", "\xC2\xB0"
                                   "C \xC2\xB0"
                                   "F \xE2\x84\x96"},
      {"&#128512;", "\xF0\x9F\x98\x80"},
      {"Door\r\nA\rB\nC", "Door A B C"},
      {"a&#10;b", "a b"},
      {"&amp;amp;", "&amp;"},
      {"&nbsp; &#0; &#xD800; &#x110000; &# &#x; &#12a; & ;&amp", "&nbsp; &#0; &#xD800; &#x110000; "
                                                                 "&# &#x; &#12a; & ;&amp"},
      {"Caf\xE9", "Caf\xEF\xBF\xBD"},
      {"&#xE9;", "\xC3\xA9"},
  };
  for (const auto &[module, hub] : cases) {
    EXPECT_EQ(mqtt::hubText(module), hub) << module;
  }
}

// The unit must match exactly, in case and without spaces around it: "V" has a class, "v" and "V "
// have none. A unit shared by several classes, such as %, gives no class, since picking one would
// be a guess.
TEST(UnitDeviceClass, OnlyUnitsThatOneClassLists) {
  EXPECT_EQ(mqtt::analogDeviceClass("V"), "voltage");
  EXPECT_EQ(mqtt::analogDeviceClass("bar"), "pressure");
  EXPECT_EQ(mqtt::analogDeviceClass("lx"), "illuminance");
  for (const std::string_view unit : {"", "v", "ppm", "%", "lux", "l/min", "V "}) {
    EXPECT_FALSE(mqtt::analogDeviceClass(unit)) << unit;
  }
}

} // namespace

// The configuration of qx40-mqtt: what loads, and one line naming file, module and key for
// what does not.
#include "bridge_process.h"
#include "broker_process.h"
#include "child_output.h"
#include "mqtt/bridge_config.h"
#include "run_to_end.h"
#include "scratch_dir.h"

#include <gtest/gtest.h>

namespace {

using mqtt::loadBridgeConfig;

// PW is the one variable that is set. Its value is also what the test of the faults looks for in
// each message, to see that no password is printed.
std::optional<std::string> environment(const std::string &name) {
  if (name == "PW") {
    return "pelto";
  }
  return std::nullopt;
}

// Loads two files: one that sets the keys of the mqtt block, and one without the block, which
// shows the defaults.
TEST(BridgeConfig, DefaultsAndEveryKeyOfTheMqttBlock) {
  const testsupport::ScratchDir dir;
  // The second line is there to be left out: the password expected below is s3cret alone.
  dir.write("broker.pw", "s3cret\nignored\n");
  // The file has to exist for the load to succeed; a ca_file that is missing is among the faults
  // further down.
  dir.write("ca.crt", testsupport::fileBytes(mqtt_test::testCertificates().ca()));
  const auto file = dir.write("bridge.yml", R"(modules:
  boiler-room: {address: 192.0.2.40, password_env: PW}
  Pump_2: {address: 192.0.2.41, port: 9697, password_env: PW, interval: 2s, timeout: 1500ms}
mqtt:
  broker: mqtts://broker.example:8884
  username: hub
  password_file: broker.pw
  ca_file: ca.crt
  client_id: site-7
  keepalive: 1m
  topic_prefix: site/qx40
  discovery_prefix: ha
)");
  // The second argument is the host's name. It shows up in the default client id, qx40-mqtt-host,
  // and gives way to client_id here.
  const auto loaded = loadBridgeConfig(file, "host", environment);
  const auto &modules = loaded.config.modules;
  ASSERT_EQ(modules.size(), 2u);
  // boiler-room sets no interval and gets 5 s, while Pump_2 overrides it.
  EXPECT_EQ(modules.at("boiler-room").interval, std::chrono::seconds(5));
  EXPECT_EQ(modules.at("boiler-room").link.password, "pelto");
  EXPECT_EQ(modules.at("Pump_2").interval, std::chrono::seconds(2));
  EXPECT_EQ(modules.at("Pump_2").link.timeout, std::chrono::milliseconds(1500));
  const auto &broker = loaded.config.broker;
  // The mqtts scheme alone switches TLS on; host and port come from the same URL.
  EXPECT_TRUE(broker.tls);
  EXPECT_EQ(broker.host, "broker.example");
  EXPECT_EQ(broker.port, 8884);
  EXPECT_EQ(broker.username, "hub");
  EXPECT_EQ(broker.password, "s3cret");
  // The relative ca_file comes back as a path in the directory of the configuration file.
  EXPECT_EQ(broker.caFile, (dir.path() / "ca.crt").string());
  EXPECT_EQ(broker.clientId, "site-7");
  EXPECT_EQ(broker.keepalive, std::chrono::seconds(60));
  EXPECT_EQ(broker.topicPrefix, "site/qx40");
  EXPECT_EQ(broker.discoveryPrefix, "ha");

  // Without an mqtt block the broker is the local one on the plain port 1883.
  const auto plain = loadBridgeConfig(
      dir.write("plain.yml", "modules:\n  a: {address: 192.0.2.1, password_env: PW}\n"), "host",
      environment);
  EXPECT_FALSE(plain.config.broker.tls);
  EXPECT_EQ(plain.config.broker.host, "127.0.0.1");
  EXPECT_EQ(plain.config.broker.port, 1883);
  EXPECT_EQ(plain.config.broker.clientId, "qx40-mqtt-host");
  EXPECT_EQ(plain.config.broker.keepalive, std::chrono::seconds(30));
  EXPECT_EQ(plain.config.broker.topicPrefix, "qx40");
  EXPECT_EQ(plain.config.broker.discoveryPrefix, "homeassistant");
  // No password configured is an empty optional, which differs from an empty password.
  EXPECT_FALSE(plain.config.broker.password);
}

// Inputs are addressed by group and number. Each may set some of the hub's settings, and those
// left out stay at their defaults.
TEST(BridgeConfig, TheHubsSettingsOfAModuleAndItsInputs) {
  const testsupport::ScratchDir dir;
  const auto file = dir.write("bridge.yml", R"(modules:
  boiler-room:
    address: 192.0.2.40
    password_env: PW
    name: Boiler room
    suggested_area: "Keller \u00fcber"
    inputs:
      digital_1: {name: Front door, device_class: door, invert: true}
      digital_16: {device_class: smoke}
      analog_8: {name: Meter, unit: kWh, device_class: energy}
      temperature_1: {name: Flow}
  plain: {address: 192.0.2.41, password_env: PW}
)");
  const auto modules = loadBridgeConfig(file, "host", environment).config.modules;
  const mqtt::HubSettings &hub = modules.at("boiler-room").hub;
  EXPECT_EQ(hub.name, "Boiler room");
  // The expected text is the UTF-8 form, C3 BC. The literal is split because a hexadecimal escape
  // takes in all the hexadecimal digits that follow it, and the b and e of "ber" are such digits.
  EXPECT_EQ(hub.suggestedArea, "Keller \xC3\xBC"
                               "ber");
  ASSERT_EQ(hub.inputs.size(), 4u);
  // The fields stand in the order name, device class, invert, unit.
  EXPECT_EQ(hub.inputs.at("digital_1"), (mqtt::InputHubSettings{"Front door", "door", true, ""}));
  EXPECT_EQ(hub.inputs.at("digital_16"), (mqtt::InputHubSettings{"", "smoke", false, ""}));
  EXPECT_EQ(hub.inputs.at("analog_8"), (mqtt::InputHubSettings{"Meter", "energy", false, "kWh"}));
  EXPECT_EQ(hub.inputs.at("temperature_1"), (mqtt::InputHubSettings{"Flow", "", false, ""}));
  // A module without these keys compares equal to default settings, so absence needs no separate
  // flag.
  EXPECT_EQ(modules.at("plain").hub, mqtt::HubSettings{});
}

// The message is searched for as a part, so a case may give just the start of a long text, such as
// the one that lists the device classes.
struct BadCase {
  std::string yaml;
  std::string message; // what the one line says after the file's name
};

TEST(BridgeConfig, EachFaultIsOneLineNamingFileModuleAndKey) {
  // A valid module to put in front, so that a fault in the text after it is the only one in the
  // file.
  const std::string module = "modules:\n  m1: {address: 127.0.0.1, password_env: PW}\n";
  // Several names and prefixes fail because they end up in MQTT topics, where / separates levels
  // and + and # are wildcards. The name of 65 x is refused for its length. Device classes are
  // checked by the kind of input, and a unit is a key of analog inputs alone: digital_1 and
  // temperature_1 refuse it as unknown.
  const std::vector<BadCase> cases{
      {"modules:\n  a/b: {address: 127.0.0.1, password_env: PW}\n",
       "module 'a/b': a module's name"},
      {"modules:\n  'a+': {address: 127.0.0.1, password_env: PW}\n", "module 'a+'"},
      {"modules:\n  '" + std::string(65, 'x') + "': {address: 127.0.0.1, password_env: PW}\n",
       "module 'xxxx"},
      {"modules:\n  m1: {address: 127.0.0.1, password_env: PW, interval: 500ms}\n",
       "module 'm1': interval '500ms'"},
      {"modules:\n  m1: {address: 127.0.0.1, password_env: PW, interval: often}\n",
       "module 'm1': interval 'often'"},
      {"modules:\n  m1: {address: 127.0.0.1, password_env: PW, every: 1s}\n",
       "module 'm1': unknown key 'every'"},
      {module + "mqtt:\n  brokr: mqtt://h\n", "mqtt: unknown key 'brokr'"},
      {module + "mqtt:\n  broker: http://h:1\n", "mqtt: broker 'http://h:1'"},
      {module + "mqtt:\n  broker: mqtt://h:0\n", "mqtt: broker 'mqtt://h:0'"},
      {module + "mqtt:\n  keepalive: 2s\n", "mqtt: keepalive '2s'"},
      {module + "mqtt:\n  topic_prefix: a/#\n", "mqtt: topic_prefix 'a/#'"},
      {module + "mqtt:\n  discovery_prefix: ''\n", "mqtt: discovery_prefix"},
      {module + "mqtt:\n  ca_file: ca.crt\n", "mqtt: ca_file needs an mqtts:// broker"},
      {module + "mqtt:\n  broker: mqtts://h\n  ca_file: missing.crt\n", "mqtt: ca_file"},
      {module + "mqtt:\n  username: u\n  password_env: NOT_SET\n",
       "mqtt: password_env names NOT_SET, which is not set"},
      {module + "mqtt:\n  password_env: PW\n", "mqtt: a password wants a username"},
      {module + "mqtt:\n  username: u\n  password_file: nowhere.pw\n", "mqtt: password_file"},
      {module + "other: 1\n", "unknown key 'other'"},
      {"modules:\n  bridge: {address: 127.0.0.1, password_env: PW}\n",
       "module 'bridge': is the name of the bridge's own topics"},
      {"modules:\n  m1: {address: 127.0.0.1, password_env: PW, inputs: {digital_17: {}}}\n",
       "module 'm1': inputs: unknown key 'digital_17'"},
      {"modules:\n  m1: {address: 127.0.0.1, password_env: PW, inputs: {digital_1: "
       "{device_class: dor}}}\n",
       "module 'm1': inputs: digital_1: device_class 'dor' is not one of Home Assistant's binary "
       "sensor classes: battery,"},
      {"modules:\n  m1: {address: 127.0.0.1, password_env: PW, inputs: {analog_1: "
       "{device_class: timestamp}}}\n",
       "analog_1: device_class 'timestamp' is not one of Home Assistant's numeric sensor"},
      {"modules:\n  m1: {address: 127.0.0.1, password_env: PW, inputs: {digital_1: "
       "{invert: yes}}}\n",
       "digital_1: invert 'yes' is not true or false"},
      {"modules:\n  m1: {address: 127.0.0.1, password_env: PW, inputs: {temperature_1: "
       "{unit: K}}}\n",
       "temperature_1: unknown key 'unit'"},
      {"modules:\n  m1: {address: 127.0.0.1, password_env: PW, inputs: {digital_1: "
       "{unit: V}}}\n",
       "digital_1: unknown key 'unit'"},
      {"modules:\n  m1: {address: 127.0.0.1, password_env: PW, name: ''}\n",
       "module 'm1': name wants"},
      {"modules:\n  m1: {address: 127.0.0.1, password_env: PW, inputs: [digital_1]}\n",
       "module 'm1': inputs"},
  };
  const testsupport::ScratchDir dir;
  for (const BadCase &bad : cases) {
    const auto file = dir.write("bad.yml", bad.yaml);
    try {
      loadBridgeConfig(file, "host", environment);
      // Reached when the load returned without throwing.
      ADD_FAILURE() << "loaded: " << bad.yaml;
    } catch (const module_config::ConfigError &error) {
      const std::string message = error.what();
      // Four demands on each message: it starts with the file's path, holds the expected part,
      // stays on one line and does not contain the password that PW holds.
      EXPECT_TRUE(message.starts_with(file.string() + ": ")) << message;
      EXPECT_NE(message.find(bad.message), std::string::npos) << message;
      EXPECT_EQ(message.find('\n'), std::string::npos) << message;
      EXPECT_EQ(message.find("pelto"), std::string::npos) << message;
    }
  }
}

// Runs the built program itself, to see how a load or its failure turns into an exit status and a
// line on standard error.
TEST(BridgeConfig, TheProgramEndsWith78OnAFaultAnd64OnAWrongCommandLine) {
  const testsupport::ScratchDir dir;
  const auto good = dir.write("good.yml", "modules:\n" + mqtt_test::moduleEntry("m1", 9696));
  // The slash in the module's name makes this file faulty; otherwise the two files are alike.
  const auto bad = dir.write("bad.yml", "modules:\n" + mqtt_test::moduleEntry("m/1", 9696));
  // moduleEntry names this variable as the source of the password, so the good file would not load
  // without it.
  const std::vector<std::string> env{std::string(mqtt_test::kPasswordVariable) + "=pelto"};

  // No module is started for this test, so the check has to succeed with nothing known to listen
  // on the port.
  const auto checked = testsupport::runToEnd(
      QX40_MQTT_PATH, {"--config.file=" + good.string(), "--check-config"}, env, "", dir.path());
  EXPECT_EQ(checked.exitStatus, 0) << checked.standardError;
  EXPECT_NE(checked.standardError.find(": 1 module; the configuration loads"), std::string::npos)
      << checked.standardError;

  // Here the path is an argument of its own instead of following an equals sign; both forms have
  // to work.
  const auto refused = testsupport::runToEnd(
      QX40_MQTT_PATH, {"--config.file", bad.string(), "--check-config"}, env, "", dir.path());
  EXPECT_EQ(refused.exitStatus, 78);
  EXPECT_NE(refused.standardError.find(bad.string() + ": module 'm/1'"), std::string::npos)
      << refused.standardError;

  const auto usage = testsupport::runToEnd(QX40_MQTT_PATH, {"--config.fil=x"}, env, "", dir.path());
  EXPECT_EQ(usage.exitStatus, 64);
  // A stray argument may be a password typed in the wrong place, so the error must not repeat it.
  const auto stray = testsupport::runToEnd(QX40_MQTT_PATH, {"hunter2"}, env, "", dir.path());
  EXPECT_EQ(stray.exitStatus, 64);
  EXPECT_EQ(stray.standardError.find("hunter2"), std::string::npos) << stray.standardError;
}

} // namespace

/*
 * Turns the bridge's YAML file into checked settings by way of key tables: each entry pairs a
 * key's name and a description of what it accepts with a function that tests the text and stores
 * it. loadBridgeConfig runs the top table, whose modules and mqtt entries pass their nodes on to
 * nested tables. Settings that depend on each other, such as the TLS files and the password, are
 * first gathered in MqttKeys and settled once the whole mqtt block is read. Warnings collect in
 * one list on the way, while a refused value ends the load with an exception.
 */
#include "mqtt/bridge_config.h"

#include "module-config/config_files.h"
#include "module-config/duration_text.h"
#include "mqtt/broker_url.h"
#include "mqtt/client_id.h"
#include "mqtt/device_classes.h"
#include "mqtt/tls_context.h"
#include "mqtt/topic_names.h"
#include "readings/input_groups.h"
#include "text/utf8_repair.h"

#include <algorithm>
#include <fstream>

namespace mqtt {
namespace {

namespace fs = std::filesystem;
using module_config::inQuotes;
using module_config::Key;
using module_config::KeyTable;
using module_config::KeyValue;
using module_config::Place;

constexpr std::chrono::milliseconds kShortestInterval{1000};
constexpr std::chrono::milliseconds kLongestInterval{24 * 3600 * 1000};
constexpr std::chrono::milliseconds kShortestKeepalive{5000}; // libmosquitto's own floor
// The keep-alive in an MQTT CONNECT packet is a 16-bit count of seconds, so 65535 s is the most it
// can carry.
constexpr std::chrono::milliseconds kLongestKeepalive{65535 * 1000};
constexpr std::size_t kLongestClientId = 256;

// Both bounds are allowed: for an interval, 1000 ms passes and 999 ms is refused, just like text
// that is no duration at all. The dereference at the end relies on refuse() not returning.
std::chrono::milliseconds boundedDuration(const KeyValue &value, std::chrono::milliseconds lowest,
                                          std::chrono::milliseconds highest) {
  const auto duration = module_config::durationFromText(value.text());
  if (!duration || *duration < lowest || *duration > highest) {
    value.refuse();
  }
  return *duration;
}

// A name for the hub: any text that is valid UTF-8.
template <typename Target> Key<Target> hubTextKey(std::string name, std::string Target::*target) {
  return {std::move(name), "a text in UTF-8", false, [target](const KeyValue &value, Target &to) {
            // Text is valid exactly when repairing it changes nothing. Bad bytes are refused
            // rather than silently replaced, so the hub shows what the file says.
            if (text::repairedUtf8(value.text()) != value.text()) {
              value.refuse();
            }
            to.*target = value.text();
          }};
}

// The classes text only fills the description; the known function decides. This lets digital and
// analog inputs share the key with different lists.
Key<InputHubSettings> deviceClassKey(std::string classes, bool (*known)(std::string_view)) {
  return {"device_class", "one of Home Assistant's " + std::move(classes), false,
          [known](const KeyValue &value, InputHubSettings &input) {
            if (!known(value.text())) {
              value.refuse();
            }
            input.deviceClass = value.text();
          }};
}

// The keys of one input's settings, by its group.
KeyTable<InputHubSettings> inputKeys(std::string_view group) {
  // Every group may set a name. Digital adds device_class and invert, analog adds unit and
  // device_class, and any other group, such as temperature, keeps the name alone.
  KeyTable<InputHubSettings> keys{hubTextKey("name", &InputHubSettings::name)};
  if (group == "digital") {
    keys.push_back(
        deviceClassKey("binary sensor classes: " + binarySensorClasses(), isBinarySensorClass));
    keys.push_back(
        {"invert", "true or false", false, [](const KeyValue &value, InputHubSettings &input) {
           // Just these two lowercase spellings pass, so YAML's other forms such as "yes" or
           // "True" are refused instead of being read as false below.
           if (value.text() != "true" && value.text() != "false") {
             value.refuse();
           }
           input.invert = value.text() == "true";
         }});
  } else if (group == "analog") {
    keys.push_back(hubTextKey("unit", &InputHubSettings::unit));
    keys.push_back(
        deviceClassKey("numeric sensor classes: " + numericSensorClasses(), isNumericSensorClass));
  }
  return keys;
}

// digital_1 to digital_16, analog_1 to analog_8, temperature_1 to temperature_8.
KeyTable<HubSettings> inputsKeys() {
  KeyTable<HubSettings> keys;
  for (const readings::InputGroup &group : readings::inputGroups()) {
    for (int number = 1; number <= group.inputCount; ++number) {
      const std::string object = std::string(group.key) + "_" + std::to_string(number);
      // The handler holds its own copies of the object name and the table, because it runs after
      // this loop's variables are gone.
      keys.push_back(
          {object, "a map of the input's settings", false,
           [object, table = inputKeys(group.key)](const KeyValue &value, HubSettings &hub) {
             // Indexing creates the input's entry, so the map holds just the inputs that the file
             // names.
             module_config::readKeys(table, value.node(), value.inside(), hub.inputs[object]);
           }});
    }
  }
  return keys;
}

// What the bridge reads for a module beyond its link settings. loadBridgeConfig later joins the
// two parts into one BridgeModule.
struct ModuleExtra {
  std::chrono::milliseconds interval = kDefaultInterval;
  HubSettings hub;
};

KeyTable<ModuleExtra> moduleExtraKeys() {
  KeyTable<ModuleExtra> keys{{"interval", "a duration from 1s to 24h such as 5s", false,
                              [](const KeyValue &value, ModuleExtra &extra) {
                                extra.interval =
                                    boundedDuration(value, kShortestInterval, kLongestInterval);
                              }}};
  const KeyTable<HubSettings> hub{
      hubTextKey("name", &HubSettings::name),
      hubTextKey("suggested_area", &HubSettings::suggestedArea),
      {"inputs", "a map from inputs such as digital_1 or analog_8 to their settings", false,
       [](const KeyValue &value, HubSettings &settings) {
         // The table for all the inputs is built here, when an inputs block is met, so modules
         // without one don't pay for it.
         module_config::readKeys(inputsKeys(), value.node(), value.inside(), settings);
       }},
  };
  // The hub table is written against HubSettings; within() aims it at the hub member of
  // ModuleExtra, so its keys can stand in the same table as interval.
  const auto within = module_config::within(&ModuleExtra::hub, hub);
  keys.insert(keys.end(), within.begin(), within.end());
  return keys;
}

// Holds the mqtt block while it is read. The file names stay apart from the broker's own fields,
// which takeFiles fills only with full paths that it could open.
struct MqttKeys {
  BrokerSettings broker;
  module_config::PasswordSource password;
  // Files named by ca_file, cert_file and key_file, as written.
  std::string caFile, certFile, keyFile;
};

Key<MqttKeys> fileKey(std::string name, std::string MqttKeys::*target) {
  return {std::move(name), "the path of a file", false,
          [target](const KeyValue &value, MqttKeys &keys) { keys.*target = value.text(); }};
}

Key<MqttKeys> topicKey(std::string name, std::string BrokerSettings::*target) {
  return {std::move(name), "a topic of levels of letters, digits, '_' and '-' joined by '/'", false,
          [target](const KeyValue &value, MqttKeys &keys) {
            if (!isSafeTopicPath(value.text())) {
              value.refuse();
            }
            keys.broker.*target = value.text();
          }};
}

KeyTable<MqttKeys> mqttKeys() {
  KeyTable<MqttKeys> keys{
      {"broker", "mqtt://HOST:PORT or mqtts://HOST:PORT", false,
       [](const KeyValue &value, MqttKeys &keys) {
         // Tested before the URL is parsed, so that such a text gets this advice and not the
         // general refusal.
         if (mayCarryUserInfo(value.text())) {
           value.fail("must not carry a user name or password: give them as username and "
                      "password_file");
         }
         const auto url = parseBrokerUrl(value.text());
         if (!url) {
           value.refuse();
         }
         keys.broker.tls = url->tls;
         keys.broker.host = url->host;
         keys.broker.port = url->port;
       }},
      {"username", "a user name", false,
       [](const KeyValue &value, MqttKeys &keys) { keys.broker.username = value.text(); }},
  };
  // These keys only record where the password comes from; readMqtt fetches it after the whole
  // block is read.
  const auto password = module_config::within(&MqttKeys::password, module_config::passwordKeys());
  keys.insert(keys.end(), password.begin(), password.end());
  keys.push_back(fileKey("ca_file", &MqttKeys::caFile));
  keys.push_back(fileKey("cert_file", &MqttKeys::certFile));
  keys.push_back(fileKey("key_file", &MqttKeys::keyFile));
  keys.push_back({"client_id", "1 to 256 printable ASCII characters without spaces", false,
                  [](const KeyValue &value, MqttKeys &keys) {
                    const std::string &id = value.text();
                    // The character test also keeps out UTF-8 beyond ASCII: such bytes are
                    // negative where char is signed and above 127 where it is not, so one of the
                    // two comparisons fails.
                    if (id.size() > kLongestClientId ||
                        !std::ranges::all_of(id, [](char c) { return c > ' ' && c < 127; })) {
                      value.refuse();
                    }
                    keys.broker.clientId = id;
                  }});
  keys.push_back({"keepalive", "a whole number of seconds from 5s such as 30s", false,
                  [](const KeyValue &value, MqttKeys &keys) {
                    const auto keepalive =
                        boundedDuration(value, kShortestKeepalive, kLongestKeepalive);
                    // The setting is stored in whole seconds, and the cast below would cut 5500 ms
                    // to 5 s without a word. Here it leaves a remainder of 500 ms and is refused.
                    if (keepalive % std::chrono::seconds(1) != std::chrono::milliseconds::zero()) {
                      value.refuse();
                    }
                    keys.broker.keepalive =
                        std::chrono::duration_cast<std::chrono::seconds>(keepalive);
                  }});
  keys.push_back(topicKey("topic_prefix", &BrokerSettings::topicPrefix));
  keys.push_back(topicKey("discovery_prefix", &BrokerSettings::discoveryPrefix));
  return keys;
}

// The TLS files, checked against the broker's scheme and each other, taken from the
// configuration's directory.
void takeFiles(MqttKeys &keys, const Place &place, const fs::path &directory) {
  // Each tuple points at the name as written and at the broker field to fill, so one loop applies
  // the same checks to all three files.
  for (const auto &[key, written, taken] :
       {std::tuple{"ca_file", &keys.caFile, &keys.broker.caFile},
        std::tuple{"cert_file", &keys.certFile, &keys.broker.certFile},
        std::tuple{"key_file", &keys.keyFile, &keys.broker.keyFile}}) {
    // The broker's field stays empty too, which for ca_file means the system's authorities.
    if (written->empty()) {
      continue;
    }
    if (!keys.broker.tls) {
      place.fail(std::string(key) + " needs an mqtts:// broker");
    }
    // A relative name is joined to the configuration's directory, while an absolute one replaces
    // it: with /etc/app, ca.pem gives /etc/app/ca.pem, but /srv/ca.pem stays as it is.
    const fs::path path = directory / *written;
    // Opened only to see that it can be read, so that the message can name both the key and the
    // path.
    if (!std::ifstream(path)) {
      place.fail(std::string(key) + " " + path.string() + " cannot be read");
    }
    *taken = path.string();
  }
  // Compares emptiness, so both given or both left out pass and one alone fails.
  if (keys.certFile.empty() != keys.keyFile.empty()) {
    place.fail("cert_file and key_file go together; give both or neither");
  }
  // Must follow the loop, which fills the paths that TlsContext loads. The context is thrown away;
  // building it makes a bad file fail the load rather than the start of the session.
  if (keys.broker.tls) {
    try {
      const TlsContext files(keys.broker); // as the session will load them
    } catch (const TlsFileError &error) {
      place.fail(error.what());
    }
  }
}

BrokerSettings readMqtt(const KeyValue &block, const fs::path &path, const std::string &hostName,
                        const module_config::EnvironmentLookup &environment,
                        std::vector<std::string> &warnings) {
  MqttKeys keys;
  const YAML::Node &node = block.node();
  // Returns before any key is read, so the client id is made from the default topic prefix.
  if (node.IsNull()) {
    keys.broker.clientId = defaultClientId(hostName, keys.broker.topicPrefix);
    return keys.broker; // "mqtt:" alone: every default
  }
  const Place place = block.inside();
  module_config::readKeys(mqttKeys(), node, place, keys);
  // Only after readKeys, because the default id is made from the topic_prefix that the file may
  // have set.
  if (keys.broker.clientId.empty()) {
    keys.broker.clientId = defaultClientId(hostName, keys.broker.topicPrefix);
  }
  takeFiles(keys, place, path.parent_path());
  keys.broker.password = module_config::readPassword(
      keys.password, place, "the broker",
      module_config::PasswordLookup{path.parent_path(), environment, warnings});
  // BrokerLink hands over credentials only when there is a username, so a password alone would
  // never reach the broker. A username without a password is accepted.
  if (keys.broker.password && keys.broker.username.empty()) {
    place.fail("a password wants a username");
  }
  return keys.broker;
}

// A module's name is a topic level: refused before anything else of the module is read.
void checkModuleNames(const YAML::Node &modules, const Place &file) {
  if (!modules.IsMap()) {
    return; // the modules block's own reading says what is wrong
  }
  for (const auto &entry : modules) {
    // A key that is not a scalar counts as an empty name, which passes both checks here.
    const std::string name = entry.first.IsScalar() ? entry.first.Scalar() : std::string();
    if (!name.empty() && !isSafeTopicLevel(name)) {
      file.inside("module " + inQuotes(name))
          .fail("a module's name must be 1 to 64 letters, digits, '_' or '-'");
    }
    // The name is made of allowed letters, so the check above lets it through. The comparison is
    // exact: only the lowercase form is taken.
    if (name == kBridgeLevel) {
      file.inside("module " + inQuotes(name))
          .fail("is the name of the bridge's own topics; give the module another");
    }
  }
}

} // namespace

LoadedBridgeConfig loadBridgeConfig(const fs::path &file, const std::string &hostName,
                                    const module_config::EnvironmentLookup &environment) {
  const YAML::Node root = module_config::loadYamlFile(file);
  LoadedBridgeConfig loaded;
  // Only a warning: the load goes on.
  if (module_config::readableByOthers(file)) {
    loaded.warnings.push_back(
        module_config::readableWarning("the configuration file " + file.string()));
  }
  const Place place(file.string());
  const module_config::ModulesOrigin origin{file, environment};
  const KeyTable<BridgeConfig> keys{
      {"modules", "a map from module names to their settings", true,
       [&](const KeyValue &value, BridgeConfig &config) {
         checkModuleNames(value.node(), place);
         // The modules read are bound by a non-const reference so that their settings can be
         // moved, not copied, into the configuration.
         for (auto &[name, configured] : module_config::readModules(
                  value.node(), origin, moduleExtraKeys(), loaded.warnings)) {
           config.modules[name] = {std::move(configured.module), configured.extra.interval,
                                   std::move(configured.extra.hub)};
         }
       }},
      {"mqtt", "a map of the broker's settings", false,
       [&](const KeyValue &value, BridgeConfig &config) {
         config.broker = readMqtt(value, file, hostName, environment, loaded.warnings);
       }},
  };
  // Set before the keys are read, because a file without an mqtt block never reaches readMqtt.
  // When the block is there, readMqtt's result replaces the whole broker, this id included.
  loaded.config.broker.clientId = defaultClientId(hostName, loaded.config.broker.topicPrefix);
  module_config::readKeys(keys, root, place, loaded.config);
  return loaded;
}

} // namespace mqtt

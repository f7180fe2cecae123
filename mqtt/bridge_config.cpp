#include "mqtt/bridge_config.h"

#include "exporter/duration_text.h"
#include "mqtt/broker_url.h"
#include "mqtt/module_block_standin.h"
#include "mqtt/topic_names.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <yaml-cpp/yaml.h>

namespace mqtt {
namespace {

namespace fs = std::filesystem;
using exporter::ConfigError;

constexpr std::array<std::string_view, 1> kModuleExtraKeys{"interval"};
constexpr std::array<std::string_view, 11> kMqttKeys{
    "broker",   "username",  "password_file", "password_env", "ca_file",         "cert_file",
    "key_file", "client_id", "keepalive",     "topic_prefix", "discovery_prefix"};
constexpr std::chrono::milliseconds kShortestInterval{1000};
constexpr std::chrono::milliseconds kLongestInterval{24 * 3600 * 1000};
constexpr std::chrono::seconds kShortestKeepalive{5}; // libmosquitto's own floor
constexpr std::chrono::seconds kLongestKeepalive{65535};

std::string inQuotes(std::string_view text) {
  std::string result = "'";
  result += text;
  result += '\'';
  return result;
}

std::string joined(std::span<const std::string_view> words) {
  std::string text;
  for (const std::string_view word : words) {
    text += text.empty() ? "" : ", ";
    text += word;
  }
  return text;
}

// A key's non-empty text value, or nothing when it is absent; `fail` names the key.
template <typename Fail>
std::optional<std::string> scalar(const YAML::Node &map, std::string_view key, const Fail &fail) {
  const YAML::Node value = map[std::string(key)];
  if (!value) {
    return std::nullopt;
  }
  if (!value.IsScalar() || value.Scalar().empty()) {
    fail(std::string(key) + " wants a single non-empty value");
  }
  return value.Scalar();
}

std::optional<std::chrono::milliseconds> boundedDuration(std::string_view text,
                                                         std::chrono::milliseconds lowest,
                                                         std::chrono::milliseconds highest) {
  const auto duration = exporter::durationFromText(text);
  if (!duration || *duration < lowest || *duration > highest) {
    return std::nullopt;
  }
  return duration;
}

class MqttReader {
public:
  explicit MqttReader(const fs::path &file) : file_(file), prefix_(file.string() + ": mqtt: ") {}

  [[noreturn]] void fail(const std::string &reason) const { throw ConfigError(prefix_ + reason); }

  BrokerSettings read(const YAML::Node &node, const std::string &hostName,
                      const exporter::EnvironmentLookup &environment,
                      std::vector<std::string> &warnings) const {
    const auto failHere = [this](const std::string &reason) { fail(reason); };
    BrokerSettings broker;
    broker.clientId = "qx40-mqtt-" + hostName;
    if (!node) {
      return broker;
    }
    if (!node.IsMap()) {
      fail("wants a map of " + joined(kMqttKeys));
    }
    for (const auto &entry : node) {
      const std::string key = entry.first.IsScalar() ? entry.first.Scalar() : std::string();
      if (std::ranges::find(kMqttKeys, key) == kMqttKeys.end()) {
        fail("unknown key " + inQuotes(key) + " (known: " + joined(kMqttKeys) + ")");
      }
    }
    if (const auto url = scalar(node, "broker", failHere)) {
      const auto parsed = parseBrokerUrl(*url);
      if (!parsed) {
        fail("broker " + inQuotes(*url) + " is not mqtt://HOST:PORT or mqtts://HOST:PORT");
      }
      broker.tls = parsed->tls;
      broker.host = parsed->host;
      broker.port = parsed->port;
    }
    if (const auto username = scalar(node, "username", failHere)) {
      broker.username = *username;
    }
    readPassword(node, environment, broker, warnings);
    for (const auto &[key, target] : {std::pair{"ca_file", &broker.caFile},
                                      std::pair{"cert_file", &broker.certFile},
                                      std::pair{"key_file", &broker.keyFile}}) {
      if (const auto name = scalar(node, key, failHere)) {
        if (!broker.tls) {
          fail(std::string(key) + " needs an mqtts:// broker");
        }
        const fs::path path = file_.parent_path() / *name;
        if (!std::ifstream(path)) {
          fail(std::string(key) + " " + path.string() + " cannot be read");
        }
        *target = path.string();
      }
    }
    if (broker.certFile.empty() != broker.keyFile.empty()) {
      fail("cert_file and key_file go together; give both or neither");
    }
    if (const auto clientId = scalar(node, "client_id", failHere)) {
      if (clientId->size() > 256 ||
          !std::ranges::all_of(*clientId, [](char c) { return c > ' ' && c < 127; })) {
        fail("client_id " + inQuotes(*clientId) +
             " wants 1 to 256 printable ASCII characters without spaces");
      }
      broker.clientId = *clientId;
    }
    if (const auto keepalive = scalar(node, "keepalive", failHere)) {
      const auto duration = boundedDuration(*keepalive, kShortestKeepalive, kLongestKeepalive);
      if (!duration || *duration % std::chrono::seconds(1) != std::chrono::milliseconds::zero()) {
        fail("keepalive " + inQuotes(*keepalive) + " is not a whole number of seconds from 5s");
      }
      broker.keepalive = std::chrono::duration_cast<std::chrono::seconds>(*duration);
    }
    for (const auto &[key, target] : {std::pair{"topic_prefix", &broker.topicPrefix},
                                      std::pair{"discovery_prefix", &broker.discoveryPrefix}}) {
      if (const auto path = scalar(node, key, failHere)) {
        if (!isSafeTopicPath(*path)) {
          fail(std::string(key) + " " + inQuotes(*path) +
               " is not a topic of levels of letters, digits, '_' and '-' joined by '/'");
        }
        *target = *path;
      }
    }
    return broker;
  }

private:
  void readPassword(const YAML::Node &node, const exporter::EnvironmentLookup &environment,
                    BrokerSettings &broker, std::vector<std::string> &warnings) const {
    const auto failHere = [this](const std::string &reason) { fail(reason); };
    const auto passwordFile = scalar(node, "password_file", failHere);
    const auto passwordEnv = scalar(node, "password_env", failHere);
    if (passwordFile && passwordEnv) {
      fail("has both password_file and password_env; give one");
    }
    if ((passwordFile || passwordEnv) && broker.username.empty()) {
      fail("a password wants a username");
    }
    if (passwordFile) {
      const fs::path path = file_.parent_path() / *passwordFile;
      broker.password = standin::passwordFromFile(path, prefix_);
      if (standin::readableByOthers(path)) {
        warnings.push_back("the broker's password file " + path.string() +
                           " can be read by other users; make it readable by its owner only "
                           "(chmod 600)");
      }
    } else if (passwordEnv) {
      broker.password = environment(*passwordEnv);
      if (!broker.password) {
        fail("password_env names " + *passwordEnv + ", which is not set");
      }
    }
  }

  const fs::path &file_;
  std::string prefix_;
};

void readIntervals(const fs::path &file, const YAML::Node &modules, BridgeConfig &config) {
  for (auto &[name, module] : config.modules) {
    const std::string prefix = file.string() + ": module " + inQuotes(name) + ": ";
    const auto failHere = [&prefix](const std::string &reason) {
      throw ConfigError(prefix + reason);
    };
    if (const auto interval = scalar(modules[name], "interval", failHere)) {
      const auto duration = boundedDuration(*interval, kShortestInterval, kLongestInterval);
      if (!duration) {
        failHere("interval " + inQuotes(*interval) + " is not a duration from 1s to 24h such as 5s");
      }
      module.interval = *duration;
    }
  }
}

} // namespace

LoadedBridgeConfig loadBridgeConfig(const fs::path &file, const std::string &hostName,
                                    const exporter::EnvironmentLookup &environment) {
  const std::string prefix = file.string() + ": ";
  YAML::Node root;
  {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
      throw ConfigError(prefix + "cannot be read");
    }
    try {
      root = YAML::Load(in);
    } catch (const YAML::Exception &error) {
      throw ConfigError(prefix + error.what()); // where, never what stood there
    }
  }
  if (!root.IsMap()) {
    throw ConfigError(prefix + "wants a map with the keys 'modules' and 'mqtt'");
  }
  for (const auto &entry : root) {
    const std::string key = entry.first.IsScalar() ? entry.first.Scalar() : std::string();
    if (key != "modules" && key != "mqtt") {
      throw ConfigError(prefix + "unknown key " + inQuotes(key) + " (known: modules, mqtt)");
    }
  }
  if (!root["modules"]) {
    throw ConfigError(prefix + "'modules' is missing");
  }
  LoadedBridgeConfig loaded;
  const YAML::Node modules = root["modules"];
  if (modules.IsMap()) {
    for (const auto &entry : modules) {
      const std::string name = entry.first.IsScalar() ? entry.first.Scalar() : std::string();
      if (!isSafeTopicLevel(name)) {
        throw ConfigError(prefix + "module " + inQuotes(name) +
                          ": a module's name must be 1 to 64 letters, digits, '_' or '-'");
      }
    }
  }
  for (auto &[name, link] :
       standin::readModules(modules, file, environment, kModuleExtraKeys, loaded.warnings)) {
    loaded.config.modules[name].link = std::move(link);
  }
  readIntervals(file, modules, loaded.config);
  loaded.config.broker =
      MqttReader(file).read(root["mqtt"], hostName, environment, loaded.warnings);
  if (standin::readableByOthers(file)) {
    loaded.warnings.insert(loaded.warnings.begin(),
                           "the configuration file " + file.string() +
                               " can be read by other users; make it readable by its owner only "
                               "(chmod 600)");
  }
  return loaded;
}

} // namespace mqtt

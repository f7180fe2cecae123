#pragma once

#include "module-config/module_config.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace mqtt {

inline constexpr std::chrono::milliseconds kDefaultInterval{5000};
inline constexpr std::chrono::seconds kDefaultKeepalive{30};

// What the hub is told of one input beyond what the module says; empty: the module's own.
struct InputHubSettings {
  std::string name;        // over the module's name of the input
  std::string deviceClass; // a binary sensor's (digital) or a sensor's (analog)
  bool invert = false;     // digital: the input reads 0 when the hub should show on
  std::string unit;        // analog: over the module's measure
  friend bool operator==(const InputHubSettings &, const InputHubSettings &) = default;
};

struct HubSettings {
  std::string name; // the hub's device; empty: the module's name in the file
  std::string suggestedArea;
  std::map<std::string, InputHubSettings, std::less<>> inputs; // digital_1, analog_8 ...
  friend bool operator==(const HubSettings &, const HubSettings &) = default;
};

struct BridgeModule {
  module_config::ModuleConfig link; // address, port, password and timeout, as the exporter's
  std::chrono::milliseconds interval = kDefaultInterval;
  HubSettings hub;
};

// Not a module's name: the bridge's own topics are <topic_prefix>/bridge/...
inline constexpr std::string_view kBridgeLevel = "bridge";

struct BrokerSettings {
  bool tls = false;
  std::string host = "127.0.0.1";
  int port = 1883;
  std::string username;                // empty: none
  std::optional<std::string> password; // never logged
  std::string caFile;                  // mqtts: empty takes the system's authorities
  std::string certFile;                // a client certificate, with keyFile
  std::string keyFile;
  std::string clientId;
  std::chrono::seconds keepalive = kDefaultKeepalive;
  std::string topicPrefix = "qx40";
  std::string discoveryPrefix = "homeassistant";
  friend bool operator==(const BrokerSettings &, const BrokerSettings &) = default;
};

struct BridgeConfig {
  std::map<std::string, BridgeModule, std::less<>> modules; // by name, each a safe topic level
  BrokerSettings broker;
};

struct LoadedBridgeConfig {
  BridgeConfig config;
  std::vector<std::string> warnings; // one line each: files that other users can read
};

// Reads and checks the whole YAML file: the exporter's `modules:` block with an `interval` for
// each module, and the `mqtt:` block. Relative file names are taken from the file's directory;
// `hostName` gives the default client id. Throws module_config::ConfigError.
LoadedBridgeConfig loadBridgeConfig(
    const std::filesystem::path &file, const std::string &hostName,
    const module_config::EnvironmentLookup &environment = module_config::processEnvironment);

} // namespace mqtt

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

struct BridgeModule {
  module_config::ModuleConfig link; // address, port, password and timeout, as the exporter's
  std::chrono::milliseconds interval = kDefaultInterval;
};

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

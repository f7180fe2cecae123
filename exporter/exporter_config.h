#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace exporter {

inline constexpr std::chrono::milliseconds kDefaultModuleTimeout{10000};

struct ModuleConfig {
  std::string address;       // a host name or an IP address, as the URL wants it
  std::string port = "9696"; // the module's default; digits only
  std::string password;
  std::chrono::milliseconds timeout = kDefaultModuleTimeout;
};

struct ExporterConfig {
  std::map<std::string, ModuleConfig, std::less<>> modules; // by name
};

struct LoadedConfig {
  ExporterConfig config;
  // One line each: files that other users can read.
  std::vector<std::string> warnings;
};

// One line naming the file, the module and the key at fault. It never holds a password.
struct ConfigError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The value of an environment variable, or nothing when it is not set.
using EnvironmentLookup = std::function<std::optional<std::string>(const std::string &)>;
std::optional<std::string> processEnvironment(const std::string &name);

// Reads and checks the whole YAML file, and every password it names; a relative password_file
// is taken from the configuration file's directory. Throws ConfigError.
LoadedConfig loadConfig(const std::filesystem::path &file,
                        const EnvironmentLookup &environment = processEnvironment);

} // namespace exporter

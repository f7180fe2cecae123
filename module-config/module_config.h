#pragma once

#include "device/reply_limits.h"
#include "module-config/key_table.h"
#include "module-config/password_source.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>
#include <yaml-cpp/yaml.h>

// The `modules:` block of a configuration file, shared by the programs that reach modules.
namespace module_config {

inline constexpr std::chrono::milliseconds kDefaultModuleTimeout{10000};
// What a module's reply may take of a program's memory: its head (no module's comes near it)
// and, by default, its body.
inline constexpr std::uint64_t kHeadSizeLimit = 64 * 1024;
inline constexpr std::uint64_t kDefaultBodySizeLimit = 1024 * 1024;

struct ModuleConfig {
  std::string address;       // a host name or an IP address, as the URL wants it
  std::string port = "9696"; // the module's default; digits only
  std::string password;
  std::chrono::milliseconds timeout = kDefaultModuleTimeout;
  std::optional<std::uint64_t> bodySizeLimit = kDefaultBodySizeLimit; // none: no limit
};

// The limits an exchange with the module keeps to.
device::ReplyLimits replyLimits(const ModuleConfig &module);
// For the log: "the reply went past body_size_limit (1048576 bytes)".
std::string limitPassedText(const ModuleConfig &module, device::PassedLimit passed);

// Where the block comes from.
struct ModulesOrigin {
  std::filesystem::path file; // named in every error; relative password files are beside it
  EnvironmentLookup environment = processEnvironment;
};

// A module with what the caller's own keys read for it.
template <typename Extra> struct ConfiguredModule {
  ModuleConfig module;
  Extra extra; // its defaults are what a module without those keys gets
};

template <typename Extra>
using ConfiguredModules = std::map<std::string, ConfiguredModule<Extra>, std::less<>>;

namespace detail {
struct ModuleKeys {
  ModuleConfig module;
  PasswordSource password;
};
KeyTable<ModuleKeys> moduleKeys();
// Calls `each` for every entry of the block in order, with the place of its errors; fails when
// the block is no map, or a name is empty or appears twice.
void forEachModule(const YAML::Node &modules, const std::filesystem::path &file,
                   const std::function<void(const std::string &name, const YAML::Node &settings,
                                            const Place &place)> &each);
// The module with its password fetched.
ModuleConfig withPassword(ModuleKeys keys, const Place &place, std::string_view name,
                          const ModulesOrigin &origin, std::vector<std::string> &warnings);
} // namespace detail

// Reads and checks every module of the block, and fetches every password it names; throws
// ConfigError. `extraKeys` are the caller's keys beside address, port, timeout,
// body_size_limit, password_file and password_env: the check for unknown keys and its list of known
// ones cover them. `warnings` gains a line for each password file other users can read.
template <typename Extra>
ConfiguredModules<Extra> readModules(const YAML::Node &modules, const ModulesOrigin &origin,
                                     const KeyTable<Extra> &extraKeys,
                                     std::vector<std::string> &warnings) {
  struct Keys {
    detail::ModuleKeys own;
    Extra extra;
  };
  KeyTable<Keys> table = within(&Keys::own, detail::moduleKeys());
  const KeyTable<Keys> extra = within(&Keys::extra, extraKeys);
  table.insert(table.end(), extra.begin(), extra.end());

  ConfiguredModules<Extra> configured;
  detail::forEachModule(
      modules, origin.file,
      [&](const std::string &name, const YAML::Node &settings, const Place &place) {
        Keys keys;
        readKeys(table, settings, place, keys);
        configured.emplace(name,
                           ConfiguredModule<Extra>{detail::withPassword(std::move(keys.own), place,
                                                                        name, origin, warnings),
                                                   std::move(keys.extra)});
      });
  return configured;
}

// The same for a program without keys of its own.
std::map<std::string, ModuleConfig, std::less<>> readModules(const YAML::Node &modules,
                                                             const ModulesOrigin &origin,
                                                             std::vector<std::string> &warnings);

} // namespace module_config

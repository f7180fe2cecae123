#pragma once

#include "module-config/module_config.h"

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace exporter {

using module_config::ConfigError;
using module_config::EnvironmentLookup;
using module_config::ModuleConfig;
using module_config::processEnvironment;

struct ExporterConfig {
  std::map<std::string, ModuleConfig, std::less<>> modules; // by name
};

struct LoadedConfig {
  ExporterConfig config;
  // One line each: files that other users can read.
  std::vector<std::string> warnings;
};

// Reads and checks the whole YAML file, and every password it names; a relative password_file
// is taken from the configuration file's directory. Throws ConfigError.
LoadedConfig loadConfig(const std::filesystem::path &file,
                        const EnvironmentLookup &environment = processEnvironment);

} // namespace exporter

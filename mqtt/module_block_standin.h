#pragma once

// Stands in for the exporter's reusable reading of the `modules:` block until it is shared.

#include "exporter/exporter_config.h"

#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>
#include <yaml-cpp/yaml.h>

namespace mqtt::standin {

std::map<std::string, exporter::ModuleConfig, std::less<>>
readModules(const YAML::Node &modules, const std::filesystem::path &file,
            const exporter::EnvironmentLookup &environment,
            std::span<const std::string_view> extraKeys, std::vector<std::string> &warnings);

std::string passwordFromFile(const std::filesystem::path &path, const std::string &prefix);
bool readableByOthers(const std::filesystem::path &path);

} // namespace mqtt::standin

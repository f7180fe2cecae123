#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <yaml-cpp/yaml.h>

namespace module_config {

// The whole YAML file; fails with ConfigError, naming the file and why, when it cannot be read
// or parsed.
YAML::Node loadYamlFile(const std::filesystem::path &file);

// Whether users other than the file's owner and this program's groups can read it, which a file
// of passwords should not allow.
bool readableByOthers(const std::filesystem::path &path);
// The warning for such a file; `file` names it ("the configuration file PATH").
std::string readableWarning(std::string_view file);

} // namespace module_config

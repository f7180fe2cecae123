#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <yaml-cpp/yaml.h>

namespace module_config {

// The whole YAML file; fails with ConfigError, naming the file, when it cannot be read or parsed.
YAML::Node loadYamlFile(const std::filesystem::path &file);

// The warning for a file that users other than its owner can read, which a file holding
// passwords should not be; nothing when they cannot. `what` says which file it is.
std::optional<std::string> readableByOthersWarning(const std::filesystem::path &path,
                                                   std::string_view what);

} // namespace module_config

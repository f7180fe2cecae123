/*
 * Reads the map of modules from a parsed YAML configuration into settings by module name. Each
 * entry has its keys checked first, then its address, port and timeout taken, and last its
 * password from a file or an environment variable. The first error ends the whole reading with a
 * ConfigError that names the file and module, while a password file open to others only adds a
 * warning.
 */
#include "mqtt/module_block_standin.h"

#include "exporter/duration_text.h"

#include <algorithm>
#include <fstream>

namespace mqtt::standin {

namespace fs = std::filesystem;

// Read permission for the group is enough: mode 0640 gives true, 0600 false. A path whose status
// cannot be read gives false.
bool readableByOthers(const fs::path &path) {
  std::error_code error;
  const fs::perms permissions = fs::status(path, error).permissions();
  return !error &&
         (permissions & (fs::perms::group_read | fs::perms::others_read)) != fs::perms::none;
}

std::string passwordFromFile(const fs::path &path, const std::string &prefix) {
  std::ifstream in(path, std::ios::binary);
  std::string line;
  // Only bad() is asked after the read, because getline also sets failbit on an empty file, which
  // gives an empty line here rather than an error.
  if (!in || (std::getline(in, line), in.bad())) {
    throw exporter::ConfigError(prefix + "password_file " + path.string() + " cannot be read");
  }
  // getline removes the LF but leaves the CR of a file with CR LF line ends, which would otherwise
  // become part of the password.
  if (line.ends_with('\r')) {
    line.pop_back();
  }
  return line;
}

std::map<std::string, exporter::ModuleConfig, std::less<>>
readModules(const YAML::Node &modules, const fs::path &file,
            const exporter::EnvironmentLookup &environment,
            std::span<const std::string_view> extraKeys, std::vector<std::string> &warnings) {
  std::map<std::string, exporter::ModuleConfig, std::less<>> result;
  if (!modules.IsMap()) {
    throw exporter::ConfigError(file.string() +
                                ": 'modules' wants a map from module names to their settings");
  }
  for (const auto &entry : modules) {
    const std::string name = entry.first.Scalar();
    const std::string prefix = file.string() + ": module '" + name + "': ";
    const YAML::Node node = entry.second;
    if (!node.IsMap()) {
      throw exporter::ConfigError(prefix + "wants a map");
    }
    for (const auto &key : node) {
      const std::string k = key.first.Scalar();
      // The caller's extraKeys are accepted here but not read; their values are left to the
      // caller. A misspelt key stops the load instead of being ignored.
      if (k != "address" && k != "port" && k != "password_file" && k != "password_env" &&
          k != "timeout" && std::find(extraKeys.begin(), extraKeys.end(), k) == extraKeys.end()) {
        throw exporter::ConfigError(prefix + "unknown key '" + k + "'");
      }
    }
    exporter::ModuleConfig module;
    if (!node["address"]) {
      throw exporter::ConfigError(prefix + "address is missing");
    }
    module.address = node["address"].Scalar();
    if (node["port"]) {
      module.port = node["port"].Scalar();
    }
    if (node["timeout"]) {
      const auto timeout = exporter::durationFromText(node["timeout"].Scalar());
      if (!timeout) {
        throw exporter::ConfigError(prefix + "timeout is not a duration");
      }
      module.timeout = *timeout;
    }
    if (node["password_file"]) {
      // A relative path counts from the configuration file's directory, not the working directory;
      // an absolute one replaces it.
      const fs::path path = file.parent_path() / node["password_file"].Scalar();
      module.password = passwordFromFile(path, prefix);
      if (readableByOthers(path)) {
        warnings.push_back("the password file " + path.string() + " can be read by others");
      }
    } else if (node["password_env"]) {
      // Reached only without a password_file, which wins when both keys are given.
      const auto password = environment(node["password_env"].Scalar());
      if (!password) {
        throw exporter::ConfigError(prefix + "password_env is not set");
      }
      module.password = *password;
    } else {
      throw exporter::ConfigError(prefix + "has no password source");
    }
    // emplace does not overwrite, so a name that is already in the map keeps its first settings.
    result.emplace(name, module);
  }
  return result;
}

} // namespace mqtt::standin

#include "exporter/exporter_config.h"

#include "device/ascii_text.h"
#include "exporter/duration_text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <set>
#include <yaml-cpp/yaml.h>

namespace exporter {
namespace {

namespace fs = std::filesystem;

constexpr std::array<std::string_view, 5> kModuleKeys{"address", "port", "password_file",
                                                      "password_env", "timeout"};
constexpr std::chrono::milliseconds kLongestTimeout{10 * 60 * 1000};

std::string inQuotes(std::string_view text) {
  std::string result = "'";
  result += text;
  result += '\'';
  return result;
}

// Throws the error for one module's key.
class ModuleReader {
public:
  ModuleReader(const fs::path &file, std::string_view name)
      : prefix_(file.string() + ": module " + inQuotes(name)) {}

  [[noreturn]] void fail(std::string_view reason) const {
    throw ConfigError(prefix_ + ": " + std::string(reason));
  }

  // A key's plain text value; nothing when the key is absent.
  std::optional<std::string> scalar(const YAML::Node &module, std::string_view key) const {
    const YAML::Node value = module[std::string(key)];
    if (!value) {
      return std::nullopt;
    }
    if (!value.IsScalar() || value.Scalar().empty()) {
      fail(std::string(key) + " wants a single non-empty value");
    }
    return value.Scalar();
  }

private:
  std::string prefix_;
};

bool hostCharacter(char c) {
  return device::isAsciiLetter(c) || device::isAsciiDigit(c) || c == '.' || c == '-' || c == '_' ||
         c == ':';
}

// A host name, an IPv4 address or an IPv6 address (bracketed or not); nothing that would make
// the URL carry a path, a query, user info or a second port.
std::string checkedAddress(const ModuleReader &reader, std::string_view text) {
  const bool bracketed = text.size() > 2 && text.front() == '[' && text.back() == ']';
  const std::string_view host = bracketed ? text.substr(1, text.size() - 2) : text;
  bool colon = false;
  for (const char c : host) {
    if (!hostCharacter(c)) {
      reader.fail("address " + inQuotes(text) + " is not a host name or an IP address");
    }
    colon = colon || c == ':';
  }
  if (!colon) {
    return std::string(host);
  }
  std::string bracketedHost = "[";
  bracketedHost += host;
  bracketedHost += ']';
  return bracketedHost;
}

std::string checkedPort(const ModuleReader &reader, std::string_view text) {
  unsigned port = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
  if (!device::isAsciiDigit(text.front()) || error != std::errc{} ||
      end != text.data() + text.size() || port == 0 || port > 65535) {
    reader.fail("port " + inQuotes(text) + " is not a port number from 1 to 65535");
  }
  return std::to_string(port);
}

std::chrono::milliseconds checkedTimeout(const ModuleReader &reader, std::string_view text) {
  const auto timeout = durationFromText(text);
  if (!timeout || *timeout <= std::chrono::milliseconds::zero() || *timeout > kLongestTimeout) {
    reader.fail("timeout " + inQuotes(text) +
                " is not a duration from 1ms to 10m such as 10s or 1500ms");
  }
  return *timeout;
}

bool readableByOthers(const fs::path &path) {
  std::error_code error;
  const fs::perms permissions = fs::status(path, error).permissions();
  return !error &&
         (permissions & (fs::perms::group_read | fs::perms::others_read)) != fs::perms::none;
}

std::string readableWarning(const fs::path &path, std::string_view what) {
  return std::string(what) + " " + path.string() +
         " can be read by other users; make it readable by its owner only (chmod 600)";
}

// The first line of the file, without its line break.
std::string passwordFromFile(const ModuleReader &reader, const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    reader.fail("password_file " + path.string() + " cannot be read");
  }
  std::string line;
  std::getline(in, line);
  if (in.bad()) {
    reader.fail("password_file " + path.string() + " cannot be read");
  }
  if (line.ends_with('\r')) {
    line.pop_back();
  }
  return line;
}

ModuleConfig readModule(const fs::path &file, const std::string &name, const YAML::Node &node,
                        const EnvironmentLookup &environment, std::vector<std::string> &warnings) {
  const ModuleReader reader(file, name);
  if (!node.IsMap()) {
    reader.fail("wants a map of address, port, password_file or password_env, and timeout");
  }
  std::set<std::string, std::less<>> seen;
  for (const auto &entry : node) {
    const std::string key = entry.first.IsScalar() ? entry.first.Scalar() : std::string();
    if (std::find(kModuleKeys.begin(), kModuleKeys.end(), key) == kModuleKeys.end()) {
      reader.fail("unknown key " + inQuotes(key) +
                  " (known: address, port, password_file, password_env, timeout)");
    }
    if (!seen.insert(key).second) {
      reader.fail("key " + inQuotes(key) + " appears twice");
    }
  }

  ModuleConfig module;
  const auto address = reader.scalar(node, "address");
  if (!address) {
    reader.fail("address is missing");
  }
  module.address = checkedAddress(reader, *address);
  if (const auto port = reader.scalar(node, "port")) {
    module.port = checkedPort(reader, *port);
  }
  if (const auto timeout = reader.scalar(node, "timeout")) {
    module.timeout = checkedTimeout(reader, *timeout);
  }

  const auto passwordFile = reader.scalar(node, "password_file");
  const auto passwordEnv = reader.scalar(node, "password_env");
  if (passwordFile && passwordEnv) {
    reader.fail("has both password_file and password_env; give one");
  }
  if (passwordFile) {
    const fs::path path = file.parent_path() / *passwordFile;
    module.password = passwordFromFile(reader, path);
    if (readableByOthers(path)) {
      warnings.push_back(readableWarning(path, "the password file of module " + inQuotes(name)));
    }
  } else if (passwordEnv) {
    const auto password = environment(*passwordEnv);
    if (!password) {
      reader.fail("password_env names " + *passwordEnv + ", which is not set");
    }
    module.password = *password;
  } else {
    reader.fail("has no password source; give password_file or password_env");
  }
  return module;
}

ExporterConfig readConfig(const fs::path &file, const YAML::Node &root,
                          const EnvironmentLookup &environment,
                          std::vector<std::string> &warnings) {
  const std::string prefix = file.string() + ": ";
  if (!root.IsMap()) {
    throw ConfigError(prefix + "wants a map with the one key 'modules'");
  }
  for (const auto &entry : root) {
    if (!entry.first.IsScalar() || entry.first.Scalar() != "modules") {
      throw ConfigError(prefix + "unknown key " +
                        inQuotes(entry.first.IsScalar() ? entry.first.Scalar() : "") +
                        " (the only key is 'modules')");
    }
  }
  if (root.size() != 1) {
    throw ConfigError(prefix + "key 'modules' appears twice");
  }
  const YAML::Node modules = root["modules"];
  if (!modules.IsMap()) {
    throw ConfigError(prefix + "'modules' wants a map from module names to their settings");
  }
  ExporterConfig config;
  for (const auto &entry : modules) {
    const std::string name = entry.first.IsScalar() ? entry.first.Scalar() : std::string();
    if (name.empty()) {
      throw ConfigError(prefix + "a module's name must be a non-empty text");
    }
    if (config.modules.contains(name)) {
      throw ConfigError(prefix + "module " + inQuotes(name) + " appears twice");
    }
    config.modules.emplace(name, readModule(file, name, entry.second, environment, warnings));
  }
  return config;
}

} // namespace

std::optional<std::string> processEnvironment(const std::string &name) {
  const char *value = std::getenv(name.c_str());
  if (value == nullptr) {
    return std::nullopt;
  }
  return std::string(value);
}

LoadedConfig loadConfig(const fs::path &file, const EnvironmentLookup &environment) {
  YAML::Node root;
  {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
      throw ConfigError(file.string() + ": cannot be read");
    }
    try {
      root = YAML::Load(in);
    } catch (const YAML::Exception &error) {
      // The parser's message says where, never what stood there.
      throw ConfigError(file.string() + ": " + error.what());
    }
  }
  LoadedConfig loaded;
  loaded.config = readConfig(file, root, environment, loaded.warnings);
  if (readableByOthers(file)) {
    loaded.warnings.insert(loaded.warnings.begin(),
                           readableWarning(file, "the configuration file"));
  }
  return loaded;
}

} // namespace exporter

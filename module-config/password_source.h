#pragma once

#include "module-config/key_table.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace module_config {

// The value of an environment variable, or nothing when it is not set.
using EnvironmentLookup = std::function<std::optional<std::string>(const std::string &)>;
std::optional<std::string> processEnvironment(const std::string &name);

// Where a password comes from, as the keys password_file and password_env give it.
struct PasswordSource {
  std::optional<std::string> file;
  std::optional<std::string> variable;
};

// The keys password_file and password_env.
KeyTable<PasswordSource> passwordKeys();

// What reading a password needs besides its source.
struct PasswordLookup {
  std::filesystem::path directory; // of the configuration file: relative files are taken from it
  EnvironmentLookup environment;
  std::vector<std::string> &warnings; // one line each: password files other users can read
};

// The password the source names, fetched; nothing when it names none. Fails at `place` when it
// names two or one that cannot be had. `owner` says whose password it is in a warning
// ("module 'boiler'").
std::optional<std::string> readPassword(const PasswordSource &source, const Place &place,
                                        std::string_view owner, const PasswordLookup &lookup);

} // namespace module_config

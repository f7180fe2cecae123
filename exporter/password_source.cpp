/*
 * Gets a password from the one source that the configuration names, a file or an environment
 * variable. The setters in passwordKeys fill a PasswordSource, and readPassword turns that into
 * the password, a failure reported at `place`, or nothing when neither key was given.
 */
#include "exporter/password_source.h"

#include "exporter/config_files.h"

#include <cstdlib>
#include <fstream>

namespace module_config {
namespace fs = std::filesystem;
namespace {

// The first line of the file, without its line break.
std::string passwordFromFile(const Place &place, const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    place.fail("password_file " + path.string() + " cannot be read");
  }
  std::string line;
  std::getline(in, line);
  // An empty file sets only failbit, so it passes here and gives an empty password; badbit means
  // that the read itself failed.
  if (in.bad()) {
    place.fail("password_file " + path.string() + " cannot be read");
  }
  // getline takes off the line feed alone, so a file with CRLF line ends would leave a carriage
  // return in the password.
  if (line.ends_with('\r')) {
    line.pop_back();
  }
  return line;
}

} // namespace

std::optional<std::string> processEnvironment(const std::string &name) {
  const char *value = std::getenv(name.c_str());
  if (value == nullptr) {
    return std::nullopt;
  }
  // Copied, because a later change to the environment may invalidate getenv's pointer.
  return std::string(value);
}

KeyTable<PasswordSource> passwordKeys() {
  return {
      {"password_file", "the path of a file whose first line is the password", false,
       [](const KeyValue &value, PasswordSource &source) { source.file = value.text(); }},
      {"password_env", "the name of an environment variable that holds the password", false,
       [](const KeyValue &value, PasswordSource &source) { source.variable = value.text(); }},
  };
}

std::optional<std::string> readPassword(const PasswordSource &source, const Place &place,
                                        std::string_view owner, const PasswordLookup &lookup) {
  if (source.file && source.variable) {
    place.fail("has both password_file and password_env; give one");
  }
  if (source.file) {
    // A relative password_file is taken from the lookup's directory; an absolute one replaces it.
    const fs::path path = lookup.directory / *source.file;
    std::string password = passwordFromFile(place, path);
    if (const auto warning =
            readableByOthersWarning(path, "the password file of " + std::string(owner))) {
      lookup.warnings.push_back(*warning);
    }
    return password;
  }
  if (source.variable) {
    const auto password = lookup.environment(*source.variable);
    if (!password) {
      place.fail("password_env names " + *source.variable + ", which is not set");
    }
    return password;
  }
  return std::nullopt;
}

} // namespace module_config

/*
 * Fetches a password from the file or the environment variable that the configuration names. The
 * key handlers only store the text they are given; readPassword later chooses the source, and one
 * helper per source returns the password or fails at the given Place. Both helpers and the warning
 * decide first whether the configured value may be shown, so changes to any message here must keep
 * that test in front of it.
 */
#include "module-config/password_source.h"

#include "module-config/config_files.h"
#include "module-config/small_file.h"
#include "text/ascii_text.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace module_config {
namespace fs = std::filesystem;
namespace {

// Applies to the whole file: a larger one is refused even when its first line is short.
constexpr std::size_t kLargestPasswordFile = 64 * 1024;
constexpr std::string_view kNotRepeated = " (the value is not repeated: it may be a password)";

// Secrets pasted into the wrong key must not reach a log: a value is shown only when it is
// plainly a path (path characters alone, and either beginning with "/", "./" or "../" or ending
// in an extension that password files have) ...
bool plainlyAPath(std::string_view value) {
  const bool pathCharacters = std::all_of(value.begin(), value.end(), [](char c) {
    return text::isAsciiLetter(c) || text::isAsciiDigit(c) || c == '.' || c == '_' || c == '-' ||
           c == '/';
  });
  constexpr std::array<std::string_view, 8> kExtensions{".pw",       ".pwd",    ".pass", ".passwd",
                                                        ".password", ".secret", ".txt",  ".key"};
  // "secrets/boiler.pw" is shown for its extension and "./boiler" for its beginning, while
  // "boiler" has neither and "my pass.txt" fails on the space.
  return pathCharacters &&
         (value.starts_with('/') || value.starts_with("./") || value.starts_with("../") ||
          std::any_of(kExtensions.begin(), kExtensions.end(),
                      [&](std::string_view extension) { return value.ends_with(extension); }));
}

// ... or plainly the name of a variable, [A-Z_][A-Z0-9_]*.
bool plainlyAVariable(std::string_view value) {
  const auto variableCharacter = [](char c) {
    return (c >= 'A' && c <= 'Z') || c == '_' || text::isAsciiDigit(c);
  };
  // "BOILER_PW" passes; "boiler2" fails on its lower-case letters and "2BOILER" on its first
  // character.
  return !value.empty() && !text::isAsciiDigit(value.front()) &&
         std::all_of(value.begin(), value.end(), variableCharacter);
}

// The first line of the file, without its line break.
std::string passwordFromFile(const Place &place, const std::string &value, const fs::path &path) {
  // Judged on the value as configured, not on the joined path: an absolute directory in front
  // would make any value begin with "/".
  const bool shown = plainlyAPath(value);
  // Counts on place.fail not returning, as the code after each call uses what was just found
  // missing.
  const auto fail = [&](std::string_view problem) {
    place.fail(shown ? "password_file " + path.string() + " " + std::string(problem)
                     : "password_file names a file that " + std::string(problem) +
                           std::string(kNotRepeated));
  };
  const SmallFile file = readSmallFile(path, kLargestPasswordFile);
  if (!file.bytes) {
    fail("cannot be read: " + file.problem);
  }
  // Without a line break find gives npos and substr takes the whole file, so a final newline is
  // optional.
  std::string line = file.bytes->substr(0, file.bytes->find('\n'));
  // "abc\r\n" yields "abc". Other white space stays part of the password.
  if (line.ends_with('\r')) {
    line.pop_back();
  }
  // An empty file has an empty first line too, so this test must come first for its message to be
  // given.
  if (file.bytes->empty()) {
    fail("is empty");
  }
  if (line.empty()) {
    fail("has an empty first line, which is where the password goes");
  }
  return line;
}

std::string passwordFromEnvironment(const Place &place, const std::string &name,
                                    const EnvironmentLookup &environment) {
  const bool shown = plainlyAVariable(name);
  const auto fail = [&](std::string_view problem) {
    place.fail(shown ? "password_env names " + name + ", which " + std::string(problem)
                     : "password_env names a variable that " + std::string(problem) +
                           std::string(kNotRepeated));
  };
  // Unset and empty are separate failures. Unlike a file's text, the value is returned whole, line
  // breaks included.
  const auto password = environment(name);
  if (!password) {
    fail("is not set");
  }
  if (password->empty()) {
    fail("is empty");
  }
  return *password;
}

} // namespace

std::optional<std::string> processEnvironment(const std::string &name) {
  const char *value = std::getenv(name.c_str());
  if (value == nullptr) {
    return std::nullopt;
  }
  // Copied at once, since the storage getenv points to may change when the environment does.
  return std::string(value);
}

// The handlers open and look up nothing, and both may fill the same source; the conflict is found
// in readPassword.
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
    // An absolute file replaces the directory in this join. A relative one is folded by text
    // alone: "/etc/app" and "../boiler.pw" give "/etc/boiler.pw", without regard to symbolic
    // links.
    const fs::path path = (lookup.directory / *source.file).lexically_normal();
    std::string password = passwordFromFile(place, *source.file, path);
    // Checked after the read, so a file that cannot be used causes an error and no warning.
    if (readableByOthers(path)) {
      std::string file = "the password file of ";
      file += owner;
      if (plainlyAPath(*source.file)) {
        file += ' ';
        file += path.string();
      }
      lookup.warnings.push_back(readableWarning(file));
    }
    return password;
  }
  if (source.variable) {
    return passwordFromEnvironment(place, *source.variable, lookup.environment);
  }
  return std::nullopt;
}

} // namespace module_config

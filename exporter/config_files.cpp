/*
 * Reads a YAML file into a node tree, turning a failed open or parse into a ConfigError, and
 * checks a file's permission bits for read access beyond its owner.
 */
#include "exporter/config_files.h"

#include "exporter/key_table.h"

#include <fstream>

namespace module_config {
namespace fs = std::filesystem;

YAML::Node loadYamlFile(const fs::path &file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    throw ConfigError(file.string() + ": cannot be read");
  }
  try {
    return YAML::Load(in);
  } catch (const YAML::Exception &error) {
    // The parser's message says where, never what stood there.
    throw ConfigError(file.string() + ": " + error.what());
  }
}

std::optional<std::string> readableByOthersWarning(const fs::path &path, std::string_view what) {
  std::error_code error;
  const fs::perms permissions = fs::status(path, error).permissions();
  // The error is tested first because a failed status reports unknown permissions, whose bits
  // include the read ones. Mode 0640 gives a warning; 0600 or 0620 gives none.
  if (error ||
      (permissions & (fs::perms::group_read | fs::perms::others_read)) == fs::perms::none) {
    return std::nullopt;
  }
  return std::string(what) + " " + path.string() +
         " can be read by other users; make it readable by its owner only (chmod 600)";
}

} // namespace module_config

#include "exporter/config_files.h"

#include "exporter/key_table.h"
#include "exporter/small_file.h"

namespace module_config {
namespace fs = std::filesystem;

YAML::Node loadYamlFile(const fs::path &file) {
  constexpr std::size_t kLargestFile = 16 * 1024 * 1024;
  const SmallFile text = readSmallFile(file, kLargestFile);
  if (!text.bytes) {
    throw ConfigError(file.string() + ": cannot be read: " + text.problem);
  }
  try {
    return YAML::Load(*text.bytes);
  } catch (const YAML::Exception &error) {
    // The parser's message says where, never what stood there.
    throw ConfigError(file.string() + ": " + error.what());
  }
}

bool readableByOthers(const fs::path &path) {
  std::error_code error;
  const fs::perms permissions = fs::status(path, error).permissions();
  return !error &&
         (permissions & (fs::perms::group_read | fs::perms::others_read)) != fs::perms::none;
}

std::string readableWarning(std::string_view file) {
  return std::string(file) +
         " can be read by other users; make it readable by its owner only (chmod 600)";
}

} // namespace module_config

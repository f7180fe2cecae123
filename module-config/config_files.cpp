/*
 * Loads YAML files of limited size with errors that name the file, and tells from a file's mode
 * and group whether other users can read it.
 */
#include "module-config/config_files.h"

#include "module-config/key_table.h"
#include "module-config/small_file.h"

#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace module_config {
namespace fs = std::filesystem;
namespace {

bool inOwnGroups(gid_t group) {
  // The effective group is checked by itself because getgroups may leave it out of its list.
  if (group == ::getegid()) {
    return true;
  }
  // A call with size 0 only asks for the count; a failure, -1, is taken as 0.
  std::vector<gid_t> groups(static_cast<std::size_t>(std::max(::getgroups(0, nullptr), 0)));
  const int count = ::getgroups(static_cast<int>(groups.size()), groups.data());
  return count > 0 &&
         std::find(groups.begin(), groups.begin() + count, group) != groups.begin() + count;
}

} // namespace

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

// Mode 0644 counts as readable whatever the group; 0640 does so only when the process is not in
// the file's group.
bool readableByOthers(const fs::path &path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) {
    // A file whose status cannot be had is not reported here.
    return false;
  }
  // Group read is what a service's own group needs (root:qx40-exporter 0640); any other group
  // is other users.
  return (status.st_mode & S_IROTH) != 0 ||
         ((status.st_mode & S_IRGRP) != 0 && !inOwnGroups(status.st_gid));
}

std::string readableWarning(std::string_view file) {
  return std::string(file) + " can be read by other users; let only its owner and this " +
         "program's group read it (chmod 640, or 600)";
}

} // namespace module_config

/*
 * Finds a program by trying the directories of a colon-separated list in order, PATH first, until
 * one holds it.
 */
#include "program_lookup.h"

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace interop {

std::optional<std::filesystem::path> findProgram(std::string_view name) {
  const char *path = std::getenv("PATH");
  std::string directories = path != nullptr ? path : "";
  directories += ":/usr/sbin:/usr/local/sbin";
  std::size_t start = 0;
  while (start <= directories.size()) {
    std::size_t end = directories.find(':', start);
    if (end == std::string::npos) {
      end = directories.size();
    }
    const std::string directory = directories.substr(start, end - start);
    // An unset PATH leaves a leading colon, whose empty piece is skipped here.
    if (!directory.empty()) {
      const auto candidate = std::filesystem::path(directory) / name;
      // A searchable directory passes X_OK too, so directories are ruled out separately.
      if (::access(candidate.c_str(), X_OK) == 0 && !std::filesystem::is_directory(candidate)) {
        return candidate;
      }
    }
    start = end + 1;
  }
  return std::nullopt;
}

} // namespace interop

/*
 * Copies the process environment into strings of the form "NAME=value", walking the system's array
 * up to its null end; the filtered variant works on that copy and leaves the process's own
 * environment as it is.
 */
#include "current_environment.h"

#include <cstdlib>

#ifndef _WIN32
extern char **environ;
#endif

namespace testsupport {
namespace {

char **environmentEntries() {
#ifdef _WIN32
  return _environ;
#else
  return environ;
#endif
}

} // namespace

std::vector<std::string> currentEnvironment() {
  std::vector<std::string> entries;
  for (char **entry = environmentEntries(); *entry != nullptr; ++entry) {
    entries.emplace_back(*entry);
  }
  return entries;
}

std::vector<std::string> currentEnvironmentWithout(std::string_view name) {
  // The "=" makes the whole name match: removing PATH keeps PATHEXT.
  const std::string prefix = std::string(name) + "=";
  std::vector<std::string> entries = currentEnvironment();
  std::erase_if(entries, [&prefix](const std::string &entry) { return entry.starts_with(prefix); });
  return entries;
}

} // namespace testsupport

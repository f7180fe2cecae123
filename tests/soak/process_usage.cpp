/*
 * Takes a snapshot of the process by counting its open descriptors and scanning /proc/self/status
 * afresh for each of the other two numbers, so the values are read one after another and not at
 * one instant.
 */
#include "process_usage.h"

#include "open_descriptors.h"

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace soak {
namespace {

// The number after "key:" in /proc/self/status (VmRSS is in kB).
long statusField(const std::string &key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // The colon keeps a key from matching a longer field name that starts with it.
    if (line.rfind(key + ":", 0) == 0) {
      // stol skips the blanks before the number and stops at a unit after it.
      return std::stol(line.substr(key.size() + 1));
    }
  }
  throw std::runtime_error("no " + key + " in /proc/self/status");
}

} // namespace

ProcessUsage currentUsage() {
  return {testsupport::openDescriptors(), statusField("Threads"), statusField("VmRSS")};
}

std::ostream &operator<<(std::ostream &out, const ProcessUsage &usage) {
  return out << usage.openDescriptors << " descriptors, " << usage.threads << " threads, "
             << usage.residentKiB << " KiB resident";
}

} // namespace soak

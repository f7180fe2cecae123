#include "process_usage.h"

#include <filesystem>
#include <fstream>
#include <iterator>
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
    if (line.rfind(key + ":", 0) == 0) {
      return std::stol(line.substr(key.size() + 1));
    }
  }
  throw std::runtime_error("no " + key + " in /proc/self/status");
}

long openDescriptors() {
  // The directory listing holds one descriptor of its own; it is counted every time alike.
  const std::filesystem::directory_iterator entries("/proc/self/fd");
  return static_cast<long>(std::distance(begin(entries), end(entries)));
}

} // namespace

ProcessUsage currentUsage() {
  return {openDescriptors(), statusField("Threads"), statusField("VmRSS")};
}

std::ostream &operator<<(std::ostream &out, const ProcessUsage &usage) {
  return out << usage.openDescriptors << " descriptors, " << usage.threads << " threads, "
             << usage.residentKiB << " KiB resident";
}

} // namespace soak

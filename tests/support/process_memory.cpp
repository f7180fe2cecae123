/*
 * Scans a process's status file for its peak memory line and throws when there is none.
 */
#include "process_memory.h"

#include <fstream>
#include <stdexcept>
#include <string>

namespace testsupport {

long peakResidentKiB(int pid) {
  const std::string file = "/proc/" + std::to_string(pid) + "/status";
  std::ifstream status(file);
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmHWM:")) {
      // In "VmHWM:    1234 kB" stol skips the blanks and stops before the unit, giving 1234.
      return std::stol(line.substr(6));
    }
  }
  throw std::runtime_error("no VmHWM in " + file);
}

} // namespace testsupport

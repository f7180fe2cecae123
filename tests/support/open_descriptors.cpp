#include "open_descriptors.h"

#include <filesystem>
#include <iterator>

namespace testsupport {

long openDescriptors() {
  // The directory listing holds one descriptor of its own; it is counted every time alike.
  const std::filesystem::directory_iterator entries("/proc/self/fd");
  return static_cast<long>(std::distance(begin(entries), end(entries)));
}

} // namespace testsupport

#include "readings/text_search.h"

#include <cstring>

namespace readings {

std::size_t find(std::string_view pattern, std::string_view text, std::size_t from) {
  if (pattern.empty() || from == 0 || from > text.size()) {
    return 0;
  }
  // Every element search scans from the start of a reply of any size: memmem keeps that fast.
  const std::size_t offset = from - 1;
  const void *hit =
      memmem(text.data() + offset, text.size() - offset, pattern.data(), pattern.size());
  if (hit == nullptr) {
    return 0;
  }
  return static_cast<std::size_t>(static_cast<const char *>(hit) - text.data()) + 1;
}

} // namespace readings

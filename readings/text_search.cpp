#include "readings/text_search.h"

#include <cstring>

namespace readings {
namespace {

// Every element search scans from the start of a reply of any size: glibc's memmem keeps that
// fast. Other C libraries (Windows) have no memmem and get the standard search.
const char *firstOccurrence(std::string_view pattern, std::string_view text) {
#if defined(__GLIBC__)
  return static_cast<const char *>(
      memmem(text.data(), text.size(), pattern.data(), pattern.size()));
#else
  const auto at = text.find(pattern);
  return at == std::string_view::npos ? nullptr : text.data() + at;
#endif
}

} // namespace

std::size_t find(std::string_view pattern, std::string_view text, std::size_t from) {
  if (pattern.empty() || from == 0 || from > text.size()) {
    return 0;
  }
  const std::size_t offset = from - 1;
  const char *hit = firstOccurrence(pattern, text.substr(offset));
  if (hit == nullptr) {
    return 0;
  }
  return static_cast<std::size_t>(hit - text.data()) + 1;
}

} // namespace readings

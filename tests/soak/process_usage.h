#pragma once

#include <ostream>

namespace soak {

// What this process holds right now, read from /proc/self.
struct ProcessUsage {
  long openDescriptors = 0;
  long threads = 0;
  long residentKiB = 0;
};

ProcessUsage currentUsage();

std::ostream &operator<<(std::ostream &out, const ProcessUsage &usage);

// AddressSanitizer keeps freed memory in quarantine, so resident memory grows under it with
// every allocation; its leak check takes the place of the memory comparison there.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kResidentMemoryIsMeaningful = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kResidentMemoryIsMeaningful = false;
#else
inline constexpr bool kResidentMemoryIsMeaningful = true;
#endif
#else
inline constexpr bool kResidentMemoryIsMeaningful = true;
#endif

} // namespace soak

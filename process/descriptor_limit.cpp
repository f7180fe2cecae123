/*
 * Lifts the soft limit on open descriptors to the hard one; if either call fails, the limit stays
 * unchanged.
 */
#include "process/descriptor_limit.h"

#if !defined(_WIN32)
#include <sys/resource.h>
#endif

namespace process {

void raiseDescriptorLimit() {
#if !defined(_WIN32)
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
  }
#endif
}

} // namespace process

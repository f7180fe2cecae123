#pragma once

#include <cstdio>
#include <cstdlib>

namespace fuzz {

// A broken promise of the code under test: says which and aborts, so the fuzzer keeps the input.
inline void require(bool kept, const char *promise) {
  if (!kept) {
    std::fprintf(stderr, "broken promise: %s\n", promise);
    std::abort();
  }
}

} // namespace fuzz

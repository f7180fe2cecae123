// Replaces the global operator new of the program that links it, and takes the realloc calls of
// the code linked into it (the program links with --wrap=realloc), so that a test can make one
// chosen allocation fail as exhausted memory would, however the code under test allocates.

#include "allocation_fuse.h"

#include <cstdlib>
#include <new>

namespace {

thread_local long largeAllocationsLeft = 0; // 0: disarmed
thread_local unsigned long largeSize = 0;

bool failsNow(std::size_t size) {
  return largeAllocationsLeft > 0 && size >= largeSize && --largeAllocationsLeft == 0;
}

} // namespace

extern "C" void *__real_realloc(void *block, std::size_t size);

extern "C" void *__wrap_realloc(void *block, std::size_t size) {
  return failsNow(size) ? nullptr : __real_realloc(block, size);
}

namespace testsupport {

void failLargeAllocation(long count, unsigned long minimumSize) {
  largeAllocationsLeft = count;
  largeSize = minimumSize;
}

void disarmAllocationFuse() {
  largeAllocationsLeft = 0;
}

} // namespace testsupport

void *operator new(std::size_t size) {
  if (failsNow(size)) {
    throw std::bad_alloc();
  }
  if (void *block = std::malloc(size == 0 ? 1 : size)) {
    return block;
  }
  throw std::bad_alloc();
}

void operator delete(void *block) noexcept {
  std::free(block);
}

void operator delete(void *block, std::size_t) noexcept {
  std::free(block);
}

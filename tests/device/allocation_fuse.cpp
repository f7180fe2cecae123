// Replaces the global operator new of the program that links it, so that a test can make one
// chosen allocation fail as exhausted memory would.

#include "allocation_fuse.h"

#include <cstdlib>
#include <new>

namespace {

thread_local long largeAllocationsLeft = 0; // 0: disarmed
thread_local unsigned long largeSize = 0;

} // namespace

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
  if (largeAllocationsLeft > 0 && size >= largeSize && --largeAllocationsLeft == 0) {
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

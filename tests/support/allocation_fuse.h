#pragma once

namespace testsupport {

// Makes the calling thread's `count`-th allocation of at least `minimumSize` bytes from now on
// fail, once: operator new throws std::bad_alloc, realloc answers null. Other threads and
// smaller allocations go on as usual.
void failLargeAllocation(long count, unsigned long minimumSize);
// Takes back a failure that has not happened yet.
void disarmAllocationFuse();

} // namespace testsupport

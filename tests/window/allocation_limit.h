#pragma once

#include <cstddef>

// While one lives, every single allocation through operator new larger than `largest` bytes
// fails with std::bad_alloc, as it does in a process whose memory is exhausted. The test
// program replaces the global operator new and delete for this; nothing else changes.
class AllocationLimit {
public:
  explicit AllocationLimit(std::size_t largest);
  ~AllocationLimit();
  AllocationLimit(const AllocationLimit &) = delete;
  AllocationLimit &operator=(const AllocationLimit &) = delete;
};

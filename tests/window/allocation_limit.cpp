/*
 * Replaces the global operator new and delete with versions over malloc and free that refuse a
 * single request above a program-wide limit. An AllocationLimit sets that limit when it is made
 * and lifts it altogether when it goes. The nothrow forms pass the same check and turn its
 * exception into a null pointer.
 */
#include "allocation_limit.h"

#include <atomic>
#include <cstdlib>
#include <limits>
#include <new>

namespace {

std::atomic<std::size_t> largestAllowed{std::numeric_limits<std::size_t>::max()};

void *allocate(std::size_t size) {
  // Each request is measured alone, with no running total, and one of exactly the limit still
  // passes. Relaxed order is enough because no other data is published through the number.
  if (size > largestAllowed.load(std::memory_order_relaxed)) {
    throw std::bad_alloc();
  }
  // malloc(0) may return null, which would look like exhausted memory here, so an empty request
  // takes one byte.
  if (void *memory = std::malloc(size == 0 ? 1 : size)) {
    return memory;
  }
  throw std::bad_alloc();
}

void *allocateOrNull(std::size_t size) noexcept {
  try {
    return allocate(size);
  } catch (const std::bad_alloc &) {
    return nullptr;
  }
}

} // namespace

AllocationLimit::AllocationLimit(std::size_t largest) {
  largestAllowed = largest;
}

AllocationLimit::~AllocationLimit() {
  largestAllowed = std::numeric_limits<std::size_t>::max();
}

// Every form that pairs with another is replaced together, so that memory always goes back the
// way it came (the sanitizer's own operators would otherwise see malloc'd blocks).
void *operator new(std::size_t size) {
  return allocate(size);
}
void *operator new[](std::size_t size) {
  return allocate(size);
}
void *operator new(std::size_t size, const std::nothrow_t &) noexcept {
  return allocateOrNull(size);
}
void *operator new[](std::size_t size, const std::nothrow_t &) noexcept {
  return allocateOrNull(size);
}
void operator delete(void *memory) noexcept {
  std::free(memory);
}
void operator delete[](void *memory) noexcept {
  std::free(memory);
}
void operator delete(void *memory, std::size_t) noexcept {
  std::free(memory);
}
void operator delete[](void *memory, std::size_t) noexcept {
  std::free(memory);
}
void operator delete(void *memory, const std::nothrow_t &) noexcept {
  std::free(memory);
}
void operator delete[](void *memory, const std::nothrow_t &) noexcept {
  std::free(memory);
}

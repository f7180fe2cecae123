#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>
#include <type_traits>
#include <utility>

namespace device {

// Plain values in one block that grows by realloc. Where the system maps large blocks on demand
// (glibc on Linux), realloc moves one by remapping its pages instead of copying them, and room
// reserved but never written takes no memory: a body grows to any size, copied and touched once.
template <class T> class GrowingBuffer {
  static_assert(std::is_trivially_copyable_v<T>);

public:
  GrowingBuffer() = default;
  GrowingBuffer(const GrowingBuffer &other) { append(other.data(), other.size()); }
  GrowingBuffer(GrowingBuffer &&other) noexcept
      : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)),
        capacity_(std::exchange(other.capacity_, 0)) {}
  GrowingBuffer &operator=(GrowingBuffer other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
    return *this;
  }
  ~GrowingBuffer() { std::free(data_); }

  T *data() { return data_; }
  const T *data() const { return data_; }
  std::size_t size() const { return size_; }
  std::size_t capacity() const { return capacity_; }
  bool empty() const { return size_ == 0; }
  T &operator[](std::size_t index) { return data_[index]; }
  const T &operator[](std::size_t index) const { return data_[index]; }

  void clear() { size_ = 0; }

  void reserve(std::size_t capacity) {
    if (capacity <= capacity_) {
      return;
    }
    if (capacity > std::size_t(-1) / sizeof(T)) {
      throw std::bad_alloc();
    }
    void *grown = std::realloc(data_, capacity * sizeof(T));
    if (grown == nullptr) {
      throw std::bad_alloc();
    }
    data_ = static_cast<T *>(grown);
    capacity_ = capacity;
  }

  // The values past the old size are left for the caller to write.
  void resize(std::size_t size) {
    if (size > capacity_) {
      reserve(std::max(size, 2 * capacity_));
    }
    size_ = size;
  }

  void append(const T *values, std::size_t count) {
    if (count == 0) {
      return;
    }
    const std::size_t at = size_;
    resize(size_ + count);
    std::memcpy(data_ + at, values, count * sizeof(T));
  }

  void push_back(T value) {
    resize(size_ + 1);
    data_[size_ - 1] = value;
  }

  friend bool operator==(const GrowingBuffer &a, const GrowingBuffer &b) {
    return a.size_ == b.size_ &&
           (a.size_ == 0 || std::memcmp(a.data_, b.data_, a.size_ * sizeof(T)) == 0);
  }

private:
  T *data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// A reply body, and the reply text that the lines keep.
using ByteBuffer = GrowingBuffer<char>;

inline std::string_view view(const ByteBuffer &bytes) {
  return {bytes.data(), bytes.size()};
}

} // namespace device

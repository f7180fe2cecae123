#include "memory_source.h"

#include <algorithm>

namespace testsupport {

MemorySource::MemorySource(std::string bytes, device::ReadStatus end, std::size_t pieceSize)
    : bytes_(std::move(bytes)), end_(end), pieceSize_(std::max<std::size_t>(pieceSize, 1)) {}

device::ReadResult MemorySource::read(std::span<char> into) {
  if (next_ == bytes_.size()) {
    ++readsAfterEnd_;
    return {end_};
  }
  const std::size_t count = std::min({pieceSize_, into.size(), bytes_.size() - next_});
  std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(next_), count, into.begin());
  next_ += count;
  return {device::ReadStatus::data, count};
}

} // namespace testsupport

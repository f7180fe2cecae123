/*
 * Serves a string in pieces of chosen sizes, then answers each further read with the chosen end
 * status. It also notes reads after the end and reads into an empty buffer.
 */
#include "memory_source.h"

#include <algorithm>

namespace testsupport {

// A piece size of 0 becomes 1, since empty pieces would never reach the end.
MemorySource::MemorySource(std::string bytes, device::ReadStatus end, std::size_t pieceSize)
    : bytes_(std::move(bytes)), end_(end), pieceSize_(std::max<std::size_t>(pieceSize, 1)) {}

MemorySource::MemorySource(std::string bytes, device::ReadStatus end, std::string_view pieceSizes)
    : bytes_(std::move(bytes)), end_(end), pieceSizes_(pieceSizes) {}

std::size_t MemorySource::nextPieceSize() {
  if (pieceSizes_.empty()) {
    return pieceSize_;
  }
  // The sizes repeat in a cycle, each a byte's unsigned value plus one, so 1 to 256: bytes 0 and 4
  // give 1, 5, 1, 5.
  return static_cast<unsigned char>(pieceSizes_[pieces_++ % pieceSizes_.size()]) + std::size_t{1};
}

device::ReadResult MemorySource::read(std::span<char> into) {
  askedForNothing_ = askedForNothing_ || into.empty();
  if (next_ == bytes_.size()) {
    ++readsAfterEnd_;
    return {end_};
  }
  const std::size_t count = std::min({nextPieceSize(), into.size(), bytes_.size() - next_});
  std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(next_), count, into.begin());
  next_ += count;
  return {device::ReadStatus::data, count};
}

} // namespace testsupport

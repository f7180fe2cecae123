/*
 * Feeds stored bytes to a reply reader in chosen piece sizes and reports the configured end once
 * they run out. The read position belongs to the object, so a second readReply goes on where the
 * first one stopped.
 */
#include "memory_source.h"

#include <algorithm>

namespace testsupport {

// A piece size of 0 would never move the position forward, so it is raised to 1.
MemorySource::MemorySource(std::string bytes, device::ReadStatus end, std::size_t pieceSize)
    : bytes_(std::move(bytes)), end_(end), pieceSize_(std::max<std::size_t>(pieceSize, 1)) {}

MemorySource::MemorySource(std::string bytes, device::ReadStatus end, std::string_view pieceSizes)
    : bytes_(std::move(bytes)), end_(end), pieceSizes_(pieceSizes) {}

std::size_t MemorySource::nextPieceSize() {
  if (pieceSizes_.empty()) {
    return pieceSize_;
  }
  // The unsigned cast keeps bytes above 127 from turning negative: byte 0 gives 1 and byte 255
  // gives 256.
  return static_cast<unsigned char>(pieceSizes_[pieces_++ % pieceSizes_.size()]) + std::size_t{1};
}

std::optional<device::ReplyLines> MemorySource::readReply(device::ReplyLimits limits) {
  using Progress = device::ReplyReader::Progress;
  device::ReplyReader reader(limits);
  Progress progress = Progress::incomplete;
  while (progress == Progress::incomplete) {
    const std::span<char> into = reader.room();
    askedForNothing_ = askedForNothing_ || into.empty();
    // The end is told only when the reader still wants more after the last byte.
    if (next_ == bytes_.size()) {
      ++readsAfterEnd_;
      progress = reader.ended(end_);
      break;
    }
    const std::size_t count = std::min({nextPieceSize(), into.size(), bytes_.size() - next_});
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(next_), count, into.begin());
    next_ += count;
    progress = reader.received(count);
  }
  if (progress != Progress::complete) {
    return std::nullopt;
  }
  return reader.takeLines();
}

} // namespace testsupport

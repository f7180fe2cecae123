#pragma once

#include "device/reply_reader.h"

#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace testsupport {

// Plays fixed bytes to the reply reader in pieces, then ends as told: closed, reset or timeout
// (a stall). Counts the reads asked for after the end (on a connection each would be one more
// wait) and notes a read with no room. Built without the fuzz engine too, so the fuzz targets
// use it.
class MemorySource {
public:
  // Pieces of at most `pieceSize`.
  MemorySource(std::string bytes, device::ReadStatus end,
               std::size_t pieceSize = std::numeric_limits<std::size_t>::max());
  // Pieces whose sizes are taken in turn from `pieceSizes`: each byte b gives b + 1; none gives
  // all that fits.
  MemorySource(std::string bytes, device::ReadStatus end, std::string_view pieceSizes);

  // Feeds a reader with `limits`, a piece into each room it offers, until it has judged the
  // reply; its lines when the reply was complete.
  std::optional<device::ReplyLines> readReply(device::ReplyLimits limits = {});
  int readsAfterEnd() const { return readsAfterEnd_; }
  bool askedForNothing() const { return askedForNothing_; }

private:
  std::size_t nextPieceSize();

  std::string bytes_;
  std::size_t next_ = 0;
  device::ReadStatus end_;
  std::size_t pieceSize_ = std::numeric_limits<std::size_t>::max();
  std::string pieceSizes_;
  std::size_t pieces_ = 0;
  int readsAfterEnd_ = 0;
  bool askedForNothing_ = false;
};

} // namespace testsupport

#pragma once

#include "device/byte_source.h"

#include <cstddef>
#include <limits>
#include <string>

namespace testsupport {

// Plays fixed bytes to the reply reader in pieces of at most `pieceSize`, then ends as told:
// closed, reset or timeout (a stall). Counts the reads asked for after the end.
class MemorySource final : public device::ByteSource {
public:
  MemorySource(std::string bytes, device::ReadStatus end,
               std::size_t pieceSize = std::numeric_limits<std::size_t>::max());

  device::ReadResult read(std::span<char> into) override;
  int readsAfterEnd() const { return readsAfterEnd_; }

private:
  std::string bytes_;
  std::size_t next_ = 0;
  device::ReadStatus end_;
  std::size_t pieceSize_;
  int readsAfterEnd_ = 0;
};

} // namespace testsupport

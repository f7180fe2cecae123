#pragma once

#include "device/byte_source.h"

#include <string_view>

namespace fuzz {

// Plays bytes to the reply reader in pieces whose sizes are taken in turn from `pieceSizes`
// (each byte b gives b + 1; none gives all that fits), then ends as told. Counts the reads asked
// for after the end (on a connection each would be one more wait) and notes a read with no room.
class SplitSource final : public device::ByteSource {
public:
  SplitSource(std::string_view bytes, std::string_view pieceSizes, device::ReadStatus end);

  device::ReadResult read(std::span<char> into) override;
  int readsAfterEnd() const { return readsAfterEnd_; }
  bool askedForNothing() const { return askedForNothing_; }

private:
  std::string_view bytes_;
  std::string_view pieceSizes_;
  device::ReadStatus end_;
  std::size_t next_ = 0;
  std::size_t pieces_ = 0;
  int readsAfterEnd_ = 0;
  bool askedForNothing_ = false;
};

} // namespace fuzz

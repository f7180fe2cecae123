#pragma once

#include <cstddef>
#include <span>

namespace device {

enum class ReadStatus {
  data,   // `size` bytes (at least one) were written to the front of the span
  closed, // the peer closed its side in order
  reset,  // the connection broke
  timeout // nothing arrived within the wait
};

struct ReadResult {
  ReadStatus status;
  std::size_t size = 0;
};

// Where the reply bytes come from: a socket in use, an in-memory script in tests.
struct ByteSource {
  virtual ~ByteSource() = default;
  // Waits once for data and writes what arrived, at most into.size() bytes (never zero).
  virtual ReadResult read(std::span<char> into) = 0;
};

} // namespace device

#pragma once

#include "device/byte_source.h"
#include "device/reply_lines.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace device {

// The reply as lines and raw pieces, read through one fixed buffer from a byte source.
//
// A line ends at CR LF, LF CR, a lone CR or a lone LF. Whether the byte after a CR or LF is its
// partner is decided only when the next line or piece is asked for, never by waiting for it, so a
// reply that is complete never waits and the outcome does not depend on how the bytes were split.
// That holds for raw bytes after a line too (a body, chunk data): the partner is looked for only
// when those bytes are asked for, which a body of no bytes never does.
class ReplyBytes {
public:
  enum class LineEnd {
    terminator, // the line ended at a line break
    finished,   // the data ended (close or reset); `line` holds what came before
    stalled     // a wait expired
  };

  explicit ReplyBytes(ByteSource &source);

  LineEnd readLine(std::string &line);
  // Appends to `body` what is buffered or arrives in one wait, at most `limit` (> 0) bytes;
  // returns how many were appended, 0 when the data ended. With nothing buffered the bytes are
  // read straight into the body's free room, which grows with what arrived, never with `limit`.
  std::size_t appendRaw(LineSplitter &body, std::uint64_t limit);
  // Why the data ended; valid once readLine or appendRaw reported the end.
  ReadStatus endStatus() const { return *end_; }

private:
  bool fill();
  void dropPartner();

  ByteSource &source_;
  std::unique_ptr<char[]> buffer_; // left uninitialised: only what arrives is written
  std::size_t next_ = 0;
  std::size_t filled_ = 0;
  std::optional<ReadStatus> end_;
  char partner_ = 0; // when it comes next, this byte still belongs to the last line break
};

} // namespace device

#pragma once

#include "device/read_status.h"
#include "device/reply_fields.h"
#include "device/reply_limits.h"
#include "device/reply_lines.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace device {

// Judges one reply from its bytes as they arrive, the way small HTTP parsers do: fed piece by
// piece, it says "incomplete" until the reply is complete or has failed. Status line (100 repeats
// it; a reply may also come without one), headers, then a body delimited by length, by chunks or
// by the end of the connection.
//
// A line ends at CR LF, LF CR, a lone CR or a lone LF. Whether the byte after a CR or LF is its
// partner is decided only when that byte arrives, never by waiting for it, so a reply that is
// complete never waits and the outcome does not depend on how the bytes were split.
class ReplyReader {
public:
  enum class Progress { incomplete, complete, failed };

  // Past either of `limits` the reply has failed.
  explicit ReplyReader(ReplyLimits limits = {});

  // Where the next bytes go: at least one byte. A body's bytes are read straight into the body's
  // free room, which grows with what arrived, never with a length that a header claims; the
  // reply's other bytes go to a fixed buffer.
  std::span<char> room();
  // The first `count` (> 0) bytes of the last room() were written.
  Progress received(std::size_t count);
  // The caller's own bytes, as if they had arrived.
  Progress feed(std::string_view bytes);
  // No more bytes come; never incomplete.
  Progress ended(ReadStatus how);
  // The body's lines, split as it arrived; once, after `complete`.
  ReplyLines takeLines() { return body_.finish(); }
  // The limit that made the reply fail, if one did.
  PassedLimit passedLimit() const { return passed_; }

private:
  enum class Stage {
    statusLine,
    headers,
    chunkSize,
    chunkData,
    length,
    untilClose,
    complete,
    failed
  };

  bool inBody() const;
  Progress progress() const;
  // Takes what the fixed buffer holds, as far as the reply goes.
  void consumeBuffered();
  void takeLineBytes();
  void statusLineEnded();
  // The line read is the body's first; `next` is the stage after it.
  void startBodyWithoutHead(Stage next);
  void headerEnded();
  void chunkSizeRead();
  void bodyBytesTaken(std::size_t count);
  // Count `count` more bytes of the head's lines (or the chunk-size line as it stands) or of the
  // body; false past the limit.
  bool headWithinLimit(std::size_t count);
  bool bodyWithinLimit(std::size_t count);

  Stage stage_ = Stage::statusLine;
  std::unique_ptr<char[]> buffer_; // left uninitialised: only what arrives is written
  std::size_t next_ = 0;
  std::size_t filled_ = 0;
  bool roomIsBody_ = false;
  char partner_ = 0; // when it comes next, this byte still belongs to the last line break
  std::string line_;
  std::string header_;
  int code_ = 0;
  BodyFraming framing_;
  std::uint64_t left_ = 0; // of the length or the chunk being read
  LineSplitter body_;
  ReplyLimits limits_;
  std::uint64_t headBytes_ = 0;
  std::uint64_t bodyBytes_ = 0;
  PassedLimit passed_ = PassedLimit::none;
};

} // namespace device

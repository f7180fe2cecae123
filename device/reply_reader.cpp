#include "device/reply_reader.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

namespace device {
namespace {

// The fixed buffer's size: memory follows what really arrives, never the length that a header
// claims.
constexpr std::size_t kPieceSize = 64 * 1024;

bool isLineBreak(char c) {
  return c == '\r' || c == '\n';
}

} // namespace

ReplyReader::ReplyReader(ReplyLimits limits) : buffer_(new char[kPieceSize]), limits_(limits) {}

bool ReplyReader::inBody() const {
  return stage_ == Stage::length || stage_ == Stage::chunkData || stage_ == Stage::untilClose;
}

ReplyReader::Progress ReplyReader::progress() const {
  switch (stage_) {
  case Stage::complete:
    return Progress::complete;
  case Stage::failed:
    return Progress::failed;
  default:
    return Progress::incomplete;
  }
}

std::span<char> ReplyReader::room() {
  // A partner still to be looked for is looked for in the fixed buffer, so the body holds only
  // its own bytes.
  roomIsBody_ = inBody() && partner_ == 0;
  if (roomIsBody_) {
    std::uint64_t most =
        stage_ == Stage::untilClose ? std::numeric_limits<std::uint64_t>::max() : left_;
    // One byte past a body limit is enough to know that the body goes past it.
    if (limits_.body) {
      most = std::min(most, *limits_.body - bodyBytes_ + 1);
    }
    return body_.room(static_cast<std::size_t>(
        std::min<std::uint64_t>(most, std::numeric_limits<std::size_t>::max())));
  }
  return {buffer_.get(), kPieceSize};
}

ReplyReader::Progress ReplyReader::received(std::size_t count) {
  if (roomIsBody_) {
    body_.received(count);
    bodyBytesTaken(count);
  } else {
    next_ = 0;
    filled_ = count;
    consumeBuffered();
  }
  return progress();
}

ReplyReader::Progress ReplyReader::feed(std::string_view bytes) {
  Progress now = progress();
  while (!bytes.empty() && now == Progress::incomplete) {
    const std::span<char> into = room();
    const std::size_t count = std::min(into.size(), bytes.size());
    std::memcpy(into.data(), bytes.data(), count);
    bytes.remove_prefix(count);
    now = received(count);
  }
  return now;
}

ReplyReader::Progress ReplyReader::ended(ReadStatus how) {
  switch (stage_) {
  case Stage::statusLine:
    // A first line cut off by the end is body as well, unless it was to be a status line.
    if (how != ReadStatus::timeout && !line_.empty() && !isStatusLine(line_)) {
      startBodyWithoutHead(Stage::complete);
    } else {
      stage_ = Stage::failed;
    }
    break;
  case Stage::chunkSize:
    // A size line cut off by the end still counts: one that ends the body ends it complete.
    if (how != ReadStatus::timeout && !line_.empty()) {
      chunkSizeRead();
    }
    stage_ = stage_ == Stage::complete ? Stage::complete : Stage::failed;
    break;
  case Stage::untilClose:
    stage_ = how == ReadStatus::timeout ? Stage::failed : Stage::complete;
    break;
  case Stage::complete:
  case Stage::failed:
    break;
  default:
    stage_ = Stage::failed;
    break;
  }
  return progress();
}

void ReplyReader::consumeBuffered() {
  while (next_ < filled_ && progress() == Progress::incomplete) {
    if (partner_ != 0) {
      next_ += buffer_[next_] == partner_ ? 1 : 0;
      partner_ = 0;
    } else if (inBody()) {
      const std::size_t buffered = filled_ - next_;
      const std::size_t count =
          stage_ == Stage::untilClose
              ? buffered
              : static_cast<std::size_t>(std::min<std::uint64_t>(left_, buffered));
      body_.append({buffer_.get() + next_, count});
      next_ += count;
      bodyBytesTaken(count);
    } else {
      takeLineBytes();
    }
  }
}

void ReplyReader::takeLineBytes() {
  const char *first = buffer_.get() + next_;
  const char *last = buffer_.get() + filled_;
  const char *lineBreak = std::find_if(first, last, isLineBreak);
  line_.append(first, lineBreak);
  next_ += static_cast<std::size_t>(lineBreak - first);
  if (!headWithinLimit(static_cast<std::size_t>(lineBreak - first))) {
    stage_ = Stage::failed;
    return;
  }
  if (lineBreak == last) {
    return;
  }
  partner_ = *lineBreak == '\r' ? '\n' : '\r';
  ++next_;
  switch (stage_) {
  case Stage::statusLine:
    statusLineEnded();
    break;
  case Stage::headers:
    headerEnded();
    break;
  default:
    // Empty lines between chunks are skipped.
    if (!line_.empty()) {
      chunkSizeRead();
    }
    break;
  }
  line_.clear();
}

void ReplyReader::statusLineEnded() {
  if (line_.empty()) {
    return; // empty lines before the status line are skipped
  }
  if (!isStatusLine(line_)) {
    startBodyWithoutHead(Stage::untilClose);
    return;
  }
  code_ = statusCode(line_);
  // After a 100 the next line that is not empty is the status line again.
  if (code_ != 100) {
    stage_ = Stage::headers;
  }
}

void ReplyReader::startBodyWithoutHead(Stage next) {
  // No status line and no headers: everything, this line first, is body until the end.
  line_ += "\r\n";
  body_.append(line_);
  stage_ = bodyWithinLimit(line_.size()) ? next : Stage::failed;
}

void ReplyReader::headerEnded() {
  if (!header_.empty() && continuesHeader(line_)) {
    line_.erase(0, line_.find_first_not_of(" \t"));
    header_ += ' ';
    header_ += line_;
    return;
  }
  framing_.take(header_);
  if (!line_.empty()) {
    header_.swap(line_);
    return;
  }
  if (code_ == 204 || code_ == 304) {
    stage_ = Stage::complete;
  } else if (framing_.chunked) {
    stage_ = Stage::chunkSize;
  } else if (framing_.length) {
    left_ = *framing_.length;
    stage_ = left_ == 0 ? Stage::complete : Stage::length;
  } else {
    stage_ = Stage::untilClose;
  }
}

void ReplyReader::chunkSizeRead() {
  const auto size = chunkSize(line_);
  if (!size || *size == 0) {
    stage_ = Stage::complete; // trailer lines are not read
    return;
  }
  left_ = *size;
  stage_ = Stage::chunkData;
}

void ReplyReader::bodyBytesTaken(std::size_t count) {
  if (!bodyWithinLimit(count)) {
    stage_ = Stage::failed;
    return;
  }
  if (stage_ == Stage::untilClose) {
    return;
  }
  left_ -= count;
  if (left_ == 0) {
    stage_ = stage_ == Stage::length ? Stage::complete : Stage::chunkSize;
  }
}

bool ReplyReader::headWithinLimit(std::size_t count) {
  headBytes_ = stage_ == Stage::chunkSize ? line_.size() : headBytes_ + count;
  if (limits_.head && headBytes_ > *limits_.head) {
    passed_ = PassedLimit::head;
    return false;
  }
  return true;
}

bool ReplyReader::bodyWithinLimit(std::size_t count) {
  bodyBytes_ += count;
  if (limits_.body && bodyBytes_ > *limits_.body) {
    passed_ = PassedLimit::body;
    return false;
  }
  return true;
}

} // namespace device

#include "device/reply_bytes.h"

#include <algorithm>

namespace device {
namespace {

// The fixed buffer's size, and the least a body's room grows by: memory follows what really
// arrives, never the length that a header claims.
constexpr std::size_t kPieceSize = 64 * 1024;

} // namespace

ReplyBytes::ReplyBytes(ByteSource &source) : source_(source), buffer_(new char[kPieceSize]) {}

bool ReplyBytes::fill() {
  if (next_ < filled_) {
    return true;
  }
  if (end_) {
    return false;
  }
  const ReadResult got = source_.read({buffer_.get(), kPieceSize});
  if (got.status != ReadStatus::data) {
    end_ = got.status;
    return false;
  }
  next_ = 0;
  filled_ = got.size;
  return true;
}

void ReplyBytes::dropPartner() {
  if (partner_ != 0 && fill() && buffer_[next_] == partner_) {
    ++next_;
  }
  partner_ = 0;
}

ReplyBytes::LineEnd ReplyBytes::readLine(std::string &line) {
  line.clear();
  dropPartner();
  while (fill()) {
    const char *first = buffer_.get() + next_;
    const char *last = buffer_.get() + filled_;
    const auto lineBreak = std::find_if(first, last, [](char c) { return c == '\r' || c == '\n'; });
    line.append(first, lineBreak);
    next_ += static_cast<std::size_t>(lineBreak - first);
    if (lineBreak != last) {
      partner_ = *lineBreak == '\r' ? '\n' : '\r';
      ++next_;
      return LineEnd::terminator;
    }
  }
  return *end_ == ReadStatus::timeout ? LineEnd::stalled : LineEnd::finished;
}

std::size_t ReplyBytes::appendRaw(ByteBuffer &body, std::uint64_t limit) {
  dropPartner();
  if (next_ < filled_) {
    const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(limit, filled_ - next_));
    body.append(buffer_.get() + next_, count);
    next_ += count;
    return count;
  }
  if (end_) {
    return 0;
  }
  // Doubling keeps the number of moves small; room reserved but not yet written costs nothing.
  if (body.capacity() == body.size()) {
    body.reserve(body.size() + std::max(body.size(), kPieceSize));
  }
  const std::size_t size = body.size();
  const auto room =
      static_cast<std::size_t>(std::min<std::uint64_t>(limit, body.capacity() - size));
  const ReadResult got = source_.read({body.data() + size, room});
  if (got.status != ReadStatus::data) {
    end_ = got.status;
    return 0;
  }
  body.resize(size + got.size);
  return got.size;
}

} // namespace device

/*
 * Hands out a source's bytes as lines or raw body pieces, taking what is buffered between next_
 * and filled_ before reading more. The first read without data is kept in end_, after which the
 * source is not read again.
 */
#include "device/reply_bytes.h"

#include <algorithm>
#include <cstdint>

namespace device {
namespace {

// The fixed buffer's size: memory follows what really arrives, never the length that a header
// claims.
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
  // Testing partner_ first means fill, which may wait, runs only after a line break. CR CR stays
  // two breaks: the second CR is not the LF expected.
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
  // fill fails only once end_ is set, so the dereference holds.
  return *end_ == ReadStatus::timeout ? LineEnd::stalled : LineEnd::finished;
}

std::size_t ReplyBytes::appendRaw(LineSplitter &body, std::uint64_t limit) {
  dropPartner();
  // Clamped so that a 64-bit limit cannot wrap in a narrower size_t.
  const auto most = static_cast<std::size_t>(std::min<std::uint64_t>(limit, SIZE_MAX));
  if (next_ < filled_) {
    const std::size_t count = std::min(most, filled_ - next_);
    body.append({buffer_.get() + next_, count});
    next_ += count;
    return count;
  }
  // dropPartner may just have met the end itself.
  if (end_) {
    return 0;
  }
  const ReadResult got = source_.read(body.room(most));
  if (got.status != ReadStatus::data) {
    end_ = got.status;
    return 0;
  }
  body.received(got.size);
  return got.size;
}

} // namespace device

#include "device/reply_lines.h"

#include "device/break_masks.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

namespace device {
namespace {

// Speed: the body is read in pieces of up to this size and each is split at once, while it is
// still in the cache, 64 bytes at a time with few branches; smaller pieces cost more reads and
// wake-ups than they save. Figures are in docs/performance.md.
constexpr std::size_t kReadPiece = 1024 * 1024;
constexpr std::size_t kFirstRoom = 64 * 1024;
// The starts get room for one at every byte of a span before it is scanned; short spans keep
// the block of starts from growing far past what it holds.
constexpr std::size_t kScanSpan = 128 * 1024;
// Lines up to this long move as one fixed-size block when breaks are rewritten.
constexpr std::size_t kShortLine = 32;

// std::popcount without a library call: the x86-64 baseline has no POPCNT instruction.
int bitCount(std::uint64_t bits) {
  bits -= (bits >> 1) & 0x5555555555555555;
  bits = (bits & 0x3333333333333333) + ((bits >> 2) & 0x3333333333333333);
  bits = (bits + (bits >> 4)) & 0x0f0f0f0f0f0f0f0f;
  return static_cast<int>((bits * 0x0101010101010101) >> 56);
}

// The position of the lowest set bit; any value when none is set. The top bit added makes the
// argument nonzero, so no test for zero is compiled.
std::uint32_t lowestBit(std::uint64_t bits) {
  return static_cast<std::uint32_t>(std::countr_zero(bits | std::uint64_t{1} << 63));
}

// Copies the kShortLine bytes before `fromEnd` to those before `toEnd`, all read before any is
// written.
void moveShortLine(char *toEnd, const char *fromEnd) {
  char block[kShortLine];
  std::memcpy(block, fromEnd - kShortLine, kShortLine);
  std::memcpy(toEnd - kShortLine, block, kShortLine);
}

} // namespace

ReplyLines::ReplyLines(std::initializer_list<std::string_view> lines) {
  for (const std::string_view line : lines) {
    push_back(line);
  }
}

void ReplyLines::clear() {
  text_.clear();
  starts_.clear();
}

void ReplyLines::push_back(std::string_view line) {
  if (line.size() + 2 > kLargestText - text_.size()) {
    throw std::bad_alloc();
  }
  starts_.push_back(static_cast<std::uint32_t>(text_.size()));
  text_.append(line.data(), line.size());
  text_.append("\r\n", 2);
}

bool operator==(const ReplyLines &a, const ReplyLines &b) {
  // Equal texts cut at equal places hold equal lines.
  return a.text() == b.text() && a.starts_ == b.starts_;
}

LineSplitter::LineSplitter(std::size_t largestText) : largestText_(largestText) {}

LineSplitter::LineSplitter(ByteBuffer arrived) : largestText_(kLargestText) {
  if (arrived.size() > largestText_) {
    throw std::bad_alloc();
  }
  lines_.text_ = std::move(arrived);
}

std::span<char> LineSplitter::room(std::size_t atMost) {
  ByteBuffer &text = lines_.text_;
  // Doubling from a small first room keeps the moves few and the block in step with what has
  // arrived, whatever length a reply claims; room reserved but not yet written costs nothing.
  if (text.capacity() == text.size()) {
    text.reserve(text.size() + std::max(text.size(), std::min(atMost, kFirstRoom)));
  }
  return {text.data() + text.size(), std::min({atMost, text.capacity() - text.size(), kReadPiece})};
}

void LineSplitter::received(std::size_t count) {
  grow(count);
  split(false);
}

void LineSplitter::append(std::string_view bytes) {
  while (!bytes.empty()) {
    const std::span<char> into = room(bytes.size());
    std::memcpy(into.data(), bytes.data(), into.size());
    received(into.size());
    bytes.remove_prefix(into.size());
  }
}

ReplyLines LineSplitter::finish() {
  split(true);
  ByteBuffer &text = lines_.text_;
  GrowingBuffer<std::uint32_t> &starts = lines_.starts_;
  if (!starts.empty() && starts[starts.size() - 1] == text.size()) {
    starts.resize(starts.size() - 1); // a break at the very end begins no line
  } else if (!starts.empty()) {
    grow(2);
    std::memcpy(text.data() + text.size() - 2, "\r\n", 2);
  }
  return std::move(lines_);
}

void LineSplitter::grow(std::size_t by) {
  ByteBuffer &text = lines_.text_;
  if (by > largestText_ - text.size()) {
    throw std::bad_alloc();
  }
  text.resize(text.size() + by);
}

void LineSplitter::split(bool complete) {
  const ByteBuffer &text = lines_.text_;
  std::size_t end = text.size();
  if (!complete && end > split_ && text[end - 1] == '\r') {
    --end;
  }
  if (end == split_) {
    return;
  }
  GrowingBuffer<std::uint32_t> &starts = lines_.starts_;
  if (starts.empty()) {
    starts.push_back(0);
  }
  // A rewrite touches the lines from the one still open before these bytes on.
  const std::size_t firstLine = starts.size() - 1;
  const std::size_t loneBreaks = findBreaks(end);
  if (loneBreaks != 0) {
    rewriteBreaks(firstLine, end, loneBreaks);
  }
  split_ = end + loneBreaks;
}

// Notes where each line begun between split_ and `end` starts, at its place before any rewrite;
// gives the number of lone breaks there. The byte before split_ is never a CR waiting for its
// LF, so no break spans the two.
std::size_t LineSplitter::findBreaks(std::size_t end) {
  const char *text = lines_.text_.data();
  GrowingBuffer<std::uint32_t> &starts = lines_.starts_;
  std::size_t count = starts.size();
  std::size_t loneBreaks = 0;
  // The last byte of the chunk before was an LF, a CR: bit 0 of the next chunk's masks below.
  std::uint64_t lfBefore = 0;
  std::uint64_t crBefore = 0;
  for (std::size_t span = split_; span < end; span += kScanSpan) {
    const std::size_t spanEnd = std::min(end, span + kScanSpan);
    // Room for a start at every byte and a chunk more: the loop below writes past the last one.
    starts.resize(count + (spanEnd - span) + kChunk);
    std::uint32_t *const first = starts.data();
    std::uint32_t *next = first + count;
    for (std::size_t chunk = span; chunk < spanEnd; chunk += kChunk) {
      const BreakMasks masks = breakMasks(text + chunk, std::min(kChunk, spanEnd - chunk));
      // Bit i stands for the line that may start at byte i, after the byte before it: a line
      // starts after every LF and after every CR that no LF follows.
      const std::uint64_t afterCr = masks.cr << 1 | crBefore;
      const std::uint64_t afterLoneCr = afterCr & ~masks.lf;
      std::uint64_t lineStarts = masks.lf << 1 | lfBefore | afterLoneCr;
      // The LFs that no CR comes before, and the CRs that no LF follows (at the byte after them).
      const std::uint64_t lone = (masks.lf & ~afterCr) | afterLoneCr;
      // Four starts are written whatever their number (those past it are written over later),
      // with no branch to mispredict; the rest, if any, follow.
      const auto base = static_cast<std::uint32_t>(chunk);
      std::size_t written = 0;
      for (int start = 0; start < 4; ++start) {
        next[start] = base + lowestBit(lineStarts);
        written += lineStarts != 0;
        lineStarts &= lineStarts - 1;
      }
      for (; lineStarts != 0; lineStarts &= lineStarts - 1) {
        next[written++] = base + lowestBit(lineStarts);
      }
      next += written;
      // A body's breaks are mostly all CR LF or all LF, which need no count of bits: without a
      // CR, every LF is lone, and the starts just written are the LFs moved by one byte.
      if (lone != 0) {
        loneBreaks += afterCr == 0 ? written + (masks.lf >> (kChunk - 1)) - lfBefore
                                   : static_cast<std::size_t>(bitCount(lone));
      }
      // The start after a break in a chunk's last byte is not in its masks (shifted out above):
      // it becomes bit 0 of the next chunk's, in the next span when this chunk ends a span, and
      // after the last chunk it is added below.
      lfBefore = masks.lf >> (kChunk - 1);
      crBefore = masks.cr >> (kChunk - 1);
    }
    count = static_cast<std::size_t>(next - first);
  }
  starts.resize(count);
  // A break that ends the last chunk starts a line at `end`.
  if ((lfBefore | crBefore) != 0) {
    starts.push_back(static_cast<std::uint32_t>(end));
    loneBreaks += crBefore;
  }
  return loneBreaks;
}

// Turns every lone break before `end` into CR LF in place, from the last line back, so each line
// moves once and only towards the end, by the number of lone breaks before it; the starts from
// `firstLine` on become the lines' places. The lines before the first lone break already stand
// where they belong and are left alone.
void LineSplitter::rewriteBreaks(std::size_t firstLine, std::size_t end, std::size_t loneBreaks) {
  ByteBuffer &body = lines_.text_;
  const bool crWaits = end < body.size();
  grow(loneBreaks);
  // Plain pointers: the compiler cannot tell that the bytes written leave the lists alone.
  char *const text = body.data();
  std::uint32_t *const starts = lines_.starts_.data();
  std::size_t index = lines_.starts_.size() - 1;
  // The open line has no break yet, and moves by all of them.
  std::size_t next = starts[index]; // where the line after the current one starts
  std::size_t shift = loneBreaks;
  std::memmove(text + next + shift, text + next, end - next);
  starts[index] = static_cast<std::uint32_t>(next + shift);
  while (index-- > firstLine) {
    const std::size_t start = starts[index];
    const bool crLf = next - start >= 2 && text[next - 2] == '\r' && text[next - 1] == '\n';
    const std::size_t length = next - start - (crLf ? 2 : 1);
    shift -= crLf ? 0 : 1;
    char *const out = text + start + shift;
    // Speed: a short line that has moved far enough goes as one block of fixed size ending
    // where it ends, which needs no call. The bytes before it that the block writes over are
    // its own or lie where the lines before it are still to be written; those it reads are in
    // the text, since no line moves by more than the bytes before it.
    if ((length <= kShortLine) & (shift + length >= kShortLine)) {
      moveShortLine(out + length, text + start + length);
    } else {
      std::memmove(out, text + start, length);
    }
    std::memcpy(out + length, "\r\n", 2);
    if (shift == 0) {
      break; // the lines before it had only CR LF breaks
    }
    starts[index] = static_cast<std::uint32_t>(start + shift);
    next = start;
  }
  if (crWaits) {
    text[end + loneBreaks] = '\r';
  }
}

ReplyLines bodyLines(ByteBuffer body) {
  return LineSplitter(std::move(body)).finish();
}

ReplyLines bodyLines(std::string_view body) {
  LineSplitter splitter;
  splitter.append(body);
  return splitter.finish();
}

} // namespace device

#include "device/reply_lines.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

namespace device {
namespace {

constexpr std::size_t kNarrowLimit = std::numeric_limits<std::uint32_t>::max();

constexpr std::uint64_t kOnes = 0x0101010101010101;
constexpr std::uint64_t kLow7 = 0x7f7f7f7f7f7f7f7f;

// 0x80 in each byte of `word` that is zero, 0 in every other byte (exact: no carry crosses bytes).
constexpr std::uint64_t zeroBytes(std::uint64_t word) {
  return ~(((word & kLow7) + kLow7) | word | kLow7);
}

// The marks of CR and LF bytes in the eight bytes at `text`.
std::uint64_t breakMarks(const char *text) {
  std::uint64_t word;
  std::memcpy(&word, text, 8);
  return zeroBytes(word ^ (kOnes * '\r')) | zeroBytes(word ^ (kOnes * '\n'));
}

// Which of the eight bytes carries the first mark, in memory order.
std::size_t firstMarked(std::uint64_t marks) {
  if constexpr (std::endian::native == std::endian::little) {
    return static_cast<std::size_t>(std::countr_zero(marks)) / 8;
  } else {
    return static_cast<std::size_t>(std::countl_zero(marks)) / 8;
  }
}

std::uint64_t withoutFirst(std::uint64_t marks) {
  if constexpr (std::endian::native == std::endian::little) {
    return marks & (marks - 1);
  } else {
    return marks & ~(std::uint64_t{1} << (63 - std::countl_zero(marks)));
  }
}

// Where the body's lines start, and what it takes to make the reply text of it.
struct BodyShape {
  std::size_t loneBreaks = 0;    // lone CR or LF: each grows by one byte into CR LF
  bool lastWithoutBreak = false; // CR LF is added after it
};

// Appends to a buffer through pointers that stay in registers: push_back's bookkeeping in memory
// cost a fifth of the scan below. `finish` sets the buffer's size.
template <class T> class Appender {
public:
  explicit Appender(GrowingBuffer<T> &buffer)
      : buffer_(buffer), next_(buffer.data() + buffer.size()),
        last_(buffer.data() + buffer.capacity()) {}

  void push(T value) {
    if (next_ == last_) {
      grow();
    }
    *next_++ = value;
  }
  void finish() { buffer_.resize(used()); }

private:
  std::size_t used() const { return static_cast<std::size_t>(next_ - buffer_.data()); }
  void grow() {
    const std::size_t size = used();
    buffer_.resize(size);
    buffer_.reserve(std::max<std::size_t>(2 * buffer_.capacity(), 1024));
    next_ = buffer_.data() + size;
    last_ = buffer_.data() + buffer_.capacity();
  }

  GrowingBuffer<T> &buffer_;
  T *next_;
  T *last_;
};

// Visits every CR and LF of the body in order, eight bytes at a time: one line of the module's
// is some twenty bytes, so most words hold no break and cost a few operations.
template <class Offset>
BodyShape findStarts(const char *body, std::size_t size, GrowingBuffer<Offset> &starts) {
  BodyShape shape;
  Appender<Offset> lines(starts);
  std::size_t lineStart = 0;
  const auto lineBreakAt = [&](std::size_t at) {
    if (at < lineStart) {
      return; // the LF of a CR LF, taken with its CR
    }
    lines.push(static_cast<Offset>(lineStart));
    if (body[at] == '\r' && at + 1 < size && body[at + 1] == '\n') {
      lineStart = at + 2;
    } else {
      ++shape.loneBreaks;
      lineStart = at + 1;
    }
  };
  std::size_t word = 0;
  for (; word + 8 <= size; word += 8) {
    for (std::uint64_t marks = breakMarks(body + word); marks != 0; marks = withoutFirst(marks)) {
      lineBreakAt(word + firstMarked(marks));
    }
  }
  for (; word < size; ++word) {
    if (body[word] == '\r' || body[word] == '\n') {
      lineBreakAt(word);
    }
  }
  if (lineStart < size) {
    lines.push(static_cast<Offset>(lineStart));
    shape.lastWithoutBreak = true;
  }
  lines.finish();
  return shape;
}

// Copies `length` bytes, kSize to 2 kSize of them, as a first and a last group of kSize that may
// overlap each other. Every byte is loaded before any is stored, so `from` and `to` may overlap.
template <std::size_t kSize> void moveGroup(char *to, const char *from, std::size_t length) {
  char head[kSize];
  char tail[kSize];
  std::memcpy(head, from, kSize);
  std::memcpy(tail, from + length - kSize, kSize);
  std::memcpy(to, head, kSize);
  std::memcpy(to + length - kSize, tail, kSize);
}

// memmove for the short lines that make up most bodies, without the call and its dispatch; a
// third of the time of building the lines of an LF body went into memmove before.
void moveLine(char *to, const char *from, std::size_t length) {
  if (length > 32) {
    std::memmove(to, from, length);
  } else if (length > 16) {
    moveGroup<16>(to, from, length);
  } else if (length >= 8) {
    moveGroup<8>(to, from, length);
  } else if (length >= 4) {
    moveGroup<4>(to, from, length);
  } else if (length > 0) {
    // One to three bytes: first, middle and last cover them all.
    const char first = from[0];
    const char middle = from[length / 2];
    const char last = from[length - 1];
    to[0] = first;
    to[length / 2] = middle;
    to[length - 1] = last;
  }
}

// Turns every lone break into CR LF in place, from the last line back, so each line moves once
// and only towards the end; `starts` become the lines' places in the text. Lines before the first
// lone break already stand where they belong and are left alone.
template <class Offset>
void rewriteBreaks(ByteBuffer &body, const BodyShape &shape, GrowingBuffer<Offset> &starts) {
  const std::size_t bodySize = body.size();
  body.resize(bodySize + shape.loneBreaks + (shape.lastWithoutBreak ? 2 : 0));
  char *text = body.data();
  std::size_t out = body.size();
  std::size_t next = bodySize; // where the line after the current one started in the body
  for (std::size_t index = starts.size(); index-- > 0;) {
    const std::size_t start = starts[index];
    std::size_t end = bodySize;
    if (index + 1 < starts.size() || !shape.lastWithoutBreak) {
      end = next - 1;
      if (text[end] == '\n' && end > start && text[end - 1] == '\r') {
        --end;
      }
    }
    const std::size_t length = end - start;
    out -= length + 2;
    if (out != start) {
      moveLine(text + out, text + start, length);
      starts[index] = static_cast<Offset>(out);
    }
    text[out + length] = '\r';
    text[out + length + 1] = '\n';
    if (out == start) {
      break;
    }
    next = start;
  }
}

template <class Offset> void makeLines(ByteBuffer &body, GrowingBuffer<Offset> &starts) {
  const BodyShape shape = findStarts(body.data(), body.size(), starts);
  if (shape.loneBreaks != 0) {
    rewriteBreaks(body, shape, starts);
  } else if (shape.lastWithoutBreak) {
    body.append("\r\n", 2);
  }
}

} // namespace

ReplyLines::ReplyLines(std::initializer_list<std::string_view> lines) {
  for (const std::string_view line : lines) {
    push_back(line);
  }
}

void ReplyLines::clear() {
  text_.clear();
  narrowStarts_.clear();
  wideStarts_.clear();
  wide_ = false;
}

void ReplyLines::push_back(std::string_view line) {
  if (!wide_ && text_.size() > kNarrowLimit) {
    widen();
  }
  if (wide_) {
    wideStarts_.push_back(text_.size());
  } else {
    narrowStarts_.push_back(static_cast<std::uint32_t>(text_.size()));
  }
  text_.append(line.data(), line.size());
  text_.append("\r\n", 2);
}

void ReplyLines::widen() {
  wideStarts_.reserve(narrowStarts_.size() + 1);
  for (std::size_t index = 0; index < narrowStarts_.size(); ++index) {
    wideStarts_.push_back(narrowStarts_[index]);
  }
  narrowStarts_ = {};
  wide_ = true;
}

bool operator==(const ReplyLines &a, const ReplyLines &b) {
  // Equal texts cut at equal places hold equal lines.
  if (a.size() != b.size() || a.text() != b.text()) {
    return false;
  }
  for (std::size_t index = 0; index < a.size(); ++index) {
    if (a.startOf(index) != b.startOf(index)) {
      return false;
    }
  }
  return true;
}

ReplyLines bodyLines(ByteBuffer body) {
  ReplyLines lines;
  // The text is at most twice the body (every byte a lone break) and two more.
  lines.wide_ = body.size() > (kNarrowLimit - 2) / 2;
  if (lines.wide_) {
    makeLines(body, lines.wideStarts_);
  } else {
    makeLines(body, lines.narrowStarts_);
  }
  lines.text_ = std::move(body);
  return lines;
}

ReplyLines bodyLines(std::string_view body) {
  ByteBuffer copy;
  copy.append(body.data(), body.size());
  return bodyLines(std::move(copy));
}

} // namespace device

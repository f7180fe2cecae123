#pragma once

#include "device/growing_buffer.h"

#include <compare>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <span>
#include <string_view>
#include <utility>

namespace device {

// The most bytes a reply text holds, so that a line starts at a 32-bit position: four bytes a line
// keep a body of short lines small. A longer text is refused as exhausted memory (std::bad_alloc).
inline constexpr std::size_t kLargestText = std::numeric_limits<std::uint32_t>::max();

// The lines of a reply body, held as the reply text itself (every line followed by CR LF) in one
// block, plus where each line starts. A line is a view into that text, without its CR LF.
class ReplyLines {
public:
  class const_iterator {
  public:
    using iterator_concept = std::random_access_iterator_tag;
    // The lines are views made on the way, not stored objects.
    using iterator_category = std::input_iterator_tag;
    using value_type = std::string_view;
    using difference_type = std::ptrdiff_t;

    const_iterator() = default;
    const_iterator(const ReplyLines *lines, std::size_t index) : lines_(lines), index_(index) {}

    std::string_view operator*() const { return (*lines_)[index_]; }
    std::string_view operator[](difference_type offset) const { return *(*this + offset); }

    const_iterator &operator++() { return *this += 1; }
    const_iterator operator++(int) { return std::exchange(*this, *this + 1); }
    const_iterator &operator--() { return *this -= 1; }
    const_iterator operator--(int) { return std::exchange(*this, *this - 1); }
    const_iterator &operator+=(difference_type offset) {
      index_ = static_cast<std::size_t>(static_cast<difference_type>(index_) + offset);
      return *this;
    }
    const_iterator &operator-=(difference_type offset) { return *this += -offset; }
    friend const_iterator operator+(const_iterator at, difference_type offset) {
      return at += offset;
    }
    friend const_iterator operator+(difference_type offset, const_iterator at) {
      return at += offset;
    }
    friend const_iterator operator-(const_iterator at, difference_type offset) {
      return at -= offset;
    }
    friend difference_type operator-(const_iterator a, const_iterator b) {
      return static_cast<difference_type>(a.index_) - static_cast<difference_type>(b.index_);
    }
    friend bool operator==(const_iterator a, const_iterator b) { return a.index_ == b.index_; }
    friend auto operator<=>(const_iterator a, const_iterator b) { return a.index_ <=> b.index_; }

  private:
    const ReplyLines *lines_ = nullptr;
    std::size_t index_ = 0;
  };
  using iterator = const_iterator;
  using value_type = std::string_view;
  using size_type = std::size_t;

  ReplyLines() = default;
  ReplyLines(std::initializer_list<std::string_view> lines);

  std::size_t size() const { return starts_.size(); }
  bool empty() const { return size() == 0; }
  std::string_view operator[](std::size_t index) const {
    const std::size_t start = starts_[index];
    const std::size_t end = index + 1 < size() ? starts_[index + 1] : text_.size();
    return {text_.data() + start, end - start - 2};
  }
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size()}; }

  void clear();
  // Appends `line` and CR LF.
  void push_back(std::string_view line);

  // Every line followed by CR LF; valid while the list is unchanged.
  std::string_view text() const { return {text_.data(), text_.size()}; }

  friend bool operator==(const ReplyLines &a, const ReplyLines &b);

private:
  friend class LineSplitter;

  ByteBuffer text_;
  GrowingBuffer<std::uint32_t> starts_;
};

static_assert(std::random_access_iterator<ReplyLines::const_iterator>);

// Cuts a body into lines piece by piece as it arrives, at every CR LF, lone CR and lone LF (so LF
// CR is two breaks). A last line without a break is kept; a break at the very end adds no empty
// line; an empty body gives no lines. The pieces become the reply text where they arrived: a
// piece whose breaks are all CR LF stays as it is, any other is rewritten in place.
class LineSplitter {
public:
  // `largestText` below kLargestText only to try the refusal on small bodies.
  explicit LineSplitter(std::size_t largestText = kLargestText);
  // Bytes that arrived already, split as one piece.
  explicit LineSplitter(ByteBuffer arrived);

  // Free room after the text for the next piece: at least one byte, at most `atMost` (> 0).
  std::span<char> room(std::size_t atMost);
  // The first `count` bytes of the room have been written.
  void received(std::size_t count);
  void append(std::string_view bytes);
  // The body is complete.
  ReplyLines finish();

private:
  void grow(std::size_t by);
  // Splits what arrived since the last call; a CR at the very end waits for the byte after it
  // unless the body is complete.
  void split(bool complete);
  std::size_t findBreaks(std::size_t end);
  void rewriteBreaks(std::size_t firstLine, std::size_t end, std::size_t loneBreaks);

  ReplyLines lines_;
  std::size_t largestText_;
  std::size_t split_ = 0; // the text before this is final
};

// The lines of a whole body (see LineSplitter).
ReplyLines bodyLines(ByteBuffer body);
ReplyLines bodyLines(std::string_view body);

// The lines joined with CR LF after every line, the last one included: the list's own text.
inline std::string_view replyText(const ReplyLines &lines) {
  return lines.text();
}

} // namespace device

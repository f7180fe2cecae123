/*
 * Each read copies the smallest of the caller's room, the bytes left and the scripted piece size,
 * moving one cursor forward until the end status takes over.
 */
#include "split_source.h"

#include <algorithm>

namespace fuzz {

SplitSource::SplitSource(std::string_view bytes, std::string_view pieceSizes,
                         device::ReadStatus end)
    : bytes_(bytes), pieceSizes_(pieceSizes), end_(end) {}

device::ReadResult SplitSource::read(std::span<char> into) {
  askedForNothing_ = askedForNothing_ || into.empty();
  if (next_ == bytes_.size()) {
    ++readsAfterEnd_;
    return {end_};
  }
  std::size_t count = std::min(into.size(), bytes_.size() - next_);
  if (!pieceSizes_.empty()) {
    // Size bytes 0 and 2 give pieces of 1, 3, 1, 3; adding one keeps a zero byte from stalling the
    // data.
    const auto size = static_cast<unsigned char>(pieceSizes_[pieces_++ % pieceSizes_.size()]);
    count = std::min<std::size_t>(count, size + 1U);
  }
  std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(next_), count, into.begin());
  next_ += count;
  return {device::ReadStatus::data, count};
}

} // namespace fuzz

#pragma once

// Internal to the line split (device/reply_lines.cpp), and reachable by its tests: the SSE2 masks
// of a whole chunk and the plain loop are held against each other there, since on x86-64 the
// plain loop only ever sees the last bytes of a piece.

#include <cstddef>
#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace device {

// The line split looks at the body this many bytes at a time, one bit for each.
inline constexpr std::size_t kChunk = 64;

// Which of the `count` (at most kChunk) bytes at `text` are CR and which LF, as bit masks.
struct BreakMasks {
  std::uint64_t cr = 0;
  std::uint64_t lf = 0;
};

inline BreakMasks plainBreakMasks(const char *text, std::size_t count) {
  BreakMasks masks;
  for (std::size_t at = 0; at < count; ++at) {
    masks.cr |= std::uint64_t{text[at] == '\r'} << at;
    masks.lf |= std::uint64_t{text[at] == '\n'} << at;
  }
  return masks;
}

#if defined(__SSE2__)
// The masks of the kChunk bytes at `text`, 16 at a time.
inline BreakMasks sse2BreakMasks(const char *text) {
  BreakMasks masks;
  for (std::size_t at = 0; at < kChunk; at += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text + at));
    const auto mask = [&](char c) {
      return std::uint64_t{static_cast<std::uint32_t>(
                 _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(c))))}
             << at;
    };
    masks.cr |= mask('\r');
    masks.lf |= mask('\n');
  }
  return masks;
}
#endif

inline BreakMasks breakMasks(const char *text, std::size_t count) {
#if defined(__SSE2__)
  if (count == kChunk) {
    return sse2BreakMasks(text);
  }
#endif
  return plainBreakMasks(text, count);
}

} // namespace device

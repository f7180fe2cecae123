/*
 * Adds up the terminal columns of a UTF-8 string by decoding it one code point at a time and
 * asking utf8proc for the width of each.
 */
#include "text/display_width.h"

#include <algorithm>
#include <array>
#include <utf8proc.h>

namespace text {
namespace {

std::size_t sequenceLength(unsigned char lead) {
  if (lead < 0x80) {
    return 1;
  }
  if (lead < 0xE0) {
    return 2;
  }
  return lead < 0xF0 ? 3 : 4;
}

char32_t codePoint(std::string_view sequence) {
  const auto lead = static_cast<unsigned char>(sequence[0]);
  // Indexed by sequence length: C3 A9 has length 2, so C3 & 1F gives 3, and 3 << 6 | 29 gives E9.
  constexpr std::array<unsigned char, 5> kLeadBits{0, 0x7F, 0x1F, 0x0F, 0x07};
  char32_t code = lead & kLeadBits[sequence.size()];
  for (const char byte : sequence.substr(1)) {
    code = (code << 6) | (static_cast<unsigned char>(byte) & 0x3F);
  }
  return code;
}

} // namespace

std::size_t displayWidth(std::string_view utf8) {
  std::size_t width = 0;
  for (std::size_t at = 0; at < utf8.size();) {
    // Keeps a sequence cut off at the end within the text.
    const std::size_t length =
        std::min(sequenceLength(static_cast<unsigned char>(utf8[at])), utf8.size() - at);
    const auto code = static_cast<utf8proc_int32_t>(codePoint(utf8.substr(at, length)));
    width += static_cast<std::size_t>(utf8proc_charwidth(code));
    at += length;
  }
  return width;
}

} // namespace text

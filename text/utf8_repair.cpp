/*
 * Copies bytes to a string, keeping well-formed UTF-8 sequences and putting a replacement
 * character for the rest. The loop asks sequenceLength about the current position; its answer is
 * either the number of bytes to copy or 0 for a byte to replace.
 */
#include "text/utf8_repair.h"

namespace text {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

bool inRange(unsigned char byte, unsigned char lowest, unsigned char highest) {
  return byte >= lowest && byte <= highest;
}

// Length of the well-formed sequence at `at`, or 0 when the byte there starts none. The second
// byte's range rules out overlong forms, surrogates and code points past U+10FFFF.
std::size_t sequenceLength(std::string_view bytes, std::size_t at) {
  const auto byte = [&](std::size_t offset) {
    return static_cast<unsigned char>(bytes[at + offset]);
  };
  const std::size_t left = bytes.size() - at;
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  unsigned char lowest = 0x80;
  unsigned char highest = 0xBF;
  if (lead < 0x80) {
    // C0 and C1 are left out because they could only begin overlong forms of ASCII.
    return 1;
  } else if (inRange(lead, 0xC2, 0xDF)) {
    length = 2;
  } else if (inRange(lead, 0xE0, 0xEF)) {
    length = 3;
    lowest = lead == 0xE0 ? 0xA0 : 0x80;
    highest = lead == 0xED ? 0x9F : 0xBF;
  } else if (inRange(lead, 0xF0, 0xF4)) {
    length = 4;
    lowest = lead == 0xF0 ? 0x90 : 0x80;
    highest = lead == 0xF4 ? 0x8F : 0xBF;
  } else {
    return 0;
  }
  // The length test must come first, as byte(1) may lie past the end.
  if (left < length || !inRange(byte(1), lowest, highest)) {
    return 0;
  }
  for (std::size_t i = 2; i < length; ++i) {
    if (!inRange(byte(i), 0x80, 0xBF)) {
      return 0;
    }
  }
  return length;
}

} // namespace

std::string repairedUtf8(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::size_t length = sequenceLength(bytes, at);
    if (length == 0) {
      text += kReplacement;
      // Only one byte is skipped, so the next is judged afresh: E2 82 41 becomes two replacements
      // and an A.
      ++at;
    } else {
      text.append(bytes.substr(at, length));
      at += length;
    }
  }
  return text;
}

} // namespace text

#pragma once

#include <algorithm>
#include <string_view>

namespace text {

// Protocol bytes are folded and classified here, never by the C library: its answers follow the
// process locale, and under a Turkish one 'I' does not fold to 'i'. Bytes outside ASCII are
// left alone.

constexpr char asciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr bool isAsciiDigit(char c) {
  return c >= '0' && c <= '9';
}

constexpr bool isAsciiLetter(char c) {
  return asciiLower(c) >= 'a' && asciiLower(c) <= 'z';
}

// The value of a hexadecimal digit; -1 for any other byte.
constexpr int asciiHexValue(char c) {
  if (isAsciiDigit(c)) {
    return c - '0';
  }
  const char lower = asciiLower(c);
  return lower >= 'a' && lower <= 'f' ? lower - 'a' + 10 : -1;
}

constexpr bool sameAsciiLetter(char a, char b) {
  return asciiLower(a) == asciiLower(b);
}

// Equal when ASCII letters are compared without regard to case.
constexpr bool equalsIgnoringCase(std::string_view text, std::string_view other) {
  return std::ranges::equal(text, other, sameAsciiLetter);
}

// The iterator form of std::search: clang 14, which builds the fuzz targets, cannot compile
// std::ranges::search over libstdc++ 12.
constexpr bool containsIgnoringCase(std::string_view text, std::string_view word) {
  return std::search(text.begin(), text.end(), word.begin(), word.end(), sameAsciiLetter) !=
         text.end();
}

} // namespace text

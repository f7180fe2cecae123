#include "text/terminal_text.h"

#include <string_view>

namespace text {
namespace {

// A backslash, `kind` and the code point in `digits` lowercase hex digits.
void appendEscape(std::string &text, char kind, unsigned code, int digits) {
  constexpr std::string_view kHex = "0123456789abcdef";
  text += '\\';
  text += kind;
  for (int digit = digits - 1; digit >= 0; --digit) {
    text += kHex[(code >> (4 * digit)) & 0xF];
  }
}

// The bidi control that starts at `at`, or 0: in UTF-8, U+202A to U+202E are E2 80 AA to
// E2 80 AE, and U+2066 to U+2069 are E2 81 A6 to E2 81 A9.
unsigned bidiControlAt(std::string_view utf8, std::size_t at) {
  if (utf8.size() - at < 3 || utf8[at] != '\xE2') {
    return 0;
  }
  const auto second = static_cast<unsigned char>(utf8[at + 1]);
  const auto third = static_cast<unsigned char>(utf8[at + 2]);
  const bool embedding = second == 0x80 && third >= 0xAA && third <= 0xAE;
  const bool isolate = second == 0x81 && third >= 0xA6 && third <= 0xA9;
  return embedding || isolate ? 0x2000U | ((second & 0x3FU) << 6) | (third & 0x3FU) : 0;
}

} // namespace

std::string terminalText(std::string_view utf8) {
  std::string text;
  text.reserve(utf8.size());
  for (std::size_t at = 0; at < utf8.size(); ++at) {
    const auto byte = static_cast<unsigned char>(utf8[at]);
    // In valid UTF-8, C2 followed by 80 to 9F is U+0080 to U+009F.
    const bool c1 =
        byte == 0xC2 && at + 1 < utf8.size() && static_cast<unsigned char>(utf8[at + 1]) <= 0x9F;
    if (byte == '\\') {
      text += "\\\\";
    } else if (byte == '\r') {
      text += "\\r";
    } else if (byte == '\n') {
      text += "\\n";
    } else if (byte == '\t') {
      text += "\\t";
    } else if (byte < 0x20 || byte == 0x7F) {
      appendEscape(text, 'x', byte, 2);
    } else if (c1) {
      ++at;
      appendEscape(text, 'x', static_cast<unsigned char>(utf8[at]), 2);
    } else if (const unsigned bidi = bidiControlAt(utf8, at); bidi != 0) {
      at += 2;
      appendEscape(text, 'u', bidi, 4);
    } else {
      text += utf8[at];
    }
  }
  return text;
}

} // namespace text

#include "text/terminal_text.h"

#include <algorithm>
#include <array>

namespace text {
namespace {

struct CodeRange {
  char32_t first;
  char32_t last;
};

// The common combining marks, zero-width spaces and joiners, directional marks, variation
// selectors and the byte-order mark.
constexpr std::array kZeroWidth{
    CodeRange{0x0300, 0x036F}, CodeRange{0x0483, 0x0489}, CodeRange{0x0591, 0x05BD},
    CodeRange{0x0610, 0x061A}, CodeRange{0x064B, 0x065F}, CodeRange{0x1AB0, 0x1AFF},
    CodeRange{0x1DC0, 0x1DFF}, CodeRange{0x200B, 0x200F}, CodeRange{0x202A, 0x202E},
    CodeRange{0x2060, 0x2064}, CodeRange{0x20D0, 0x20FF}, CodeRange{0xFE00, 0xFE0F},
    CodeRange{0xFE20, 0xFE2F}, CodeRange{0xFEFF, 0xFEFF}, CodeRange{0xE0100, 0xE01EF},
};

// The wide and fullwidth blocks: Hangul, CJK, kana, fullwidth forms, the common emoji.
constexpr std::array kDoubleWidth{
    CodeRange{0x1100, 0x115F},   CodeRange{0x2E80, 0x303E},   CodeRange{0x3041, 0x33FF},
    CodeRange{0x3400, 0x4DBF},   CodeRange{0x4E00, 0x9FFF},   CodeRange{0xA000, 0xA4CF},
    CodeRange{0xA960, 0xA97F},   CodeRange{0xAC00, 0xD7A3},   CodeRange{0xF900, 0xFAFF},
    CodeRange{0xFE10, 0xFE19},   CodeRange{0xFE30, 0xFE6F},   CodeRange{0xFF00, 0xFF60},
    CodeRange{0xFFE0, 0xFFE6},   CodeRange{0x1F300, 0x1F64F}, CodeRange{0x1F900, 0x1F9FF},
    CodeRange{0x20000, 0x2FFFD}, CodeRange{0x30000, 0x3FFFD},
};

template <std::size_t N> bool inRanges(char32_t code, const std::array<CodeRange, N> &ranges) {
  return std::any_of(ranges.begin(), ranges.end(), [code](const CodeRange &range) {
    return code >= range.first && code <= range.last;
  });
}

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
  constexpr std::array<unsigned char, 5> kLeadBits{0, 0x7F, 0x1F, 0x0F, 0x07};
  char32_t code = lead & kLeadBits[sequence.size()];
  for (const char byte : sequence.substr(1)) {
    code = (code << 6) | (static_cast<unsigned char>(byte) & 0x3F);
  }
  return code;
}

void appendEscape(std::string &text, unsigned code) {
  constexpr std::string_view kHex = "0123456789abcdef";
  text += "\\x";
  text += kHex[code >> 4];
  text += kHex[code & 0xF];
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
      appendEscape(text, byte);
    } else if (c1) {
      ++at;
      appendEscape(text, static_cast<unsigned char>(utf8[at]));
    } else {
      text += utf8[at];
    }
  }
  return text;
}

std::size_t displayWidth(std::string_view utf8) {
  std::size_t width = 0;
  for (std::size_t at = 0; at < utf8.size();) {
    const std::size_t length =
        std::min(sequenceLength(static_cast<unsigned char>(utf8[at])), utf8.size() - at);
    const char32_t code = codePoint(utf8.substr(at, length));
    if (!inRanges(code, kZeroWidth)) {
      width += inRanges(code, kDoubleWidth) ? 2 : 1;
    }
    at += length;
  }
  return width;
}

} // namespace text

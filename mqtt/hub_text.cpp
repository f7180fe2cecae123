/*
 * Makes displayable UTF-8 from a module's raw bytes in three passes: references are decoded, the
 * result is repaired, and line breaks are folded. The order matters, because a decoded reference
 * can itself produce a line break, as "&#13;&#10;" does, and that must still become one space.
 * decodeReference() reports how many bytes it consumed, and 0 leaves the '&' to be copied like any
 * other character.
 */
#include "mqtt/hub_text.h"

#include "text/ascii_text.h"
#include "text/utf8_repair.h"

#include <array>
#include <optional>
#include <utility>

namespace mqtt {
namespace {

constexpr char32_t kLargestCodePoint = 0x10FFFF;
constexpr std::size_t kLongestReference = 12; // "&#x0010FFFF;"

constexpr std::array<std::pair<std::string_view, char>, 5> kEntities{{
    {"amp", '&'},
    {"lt", '<'},
    {"gt", '>'},
    {"quot", '"'},
    {"apos", '\''},
}};

// Gives -1 for a character that is no digit in the base, so 'f' is 15 in base 16 and -1 in base
// 10.
int digitValue(char c, int base) {
  if (text::isAsciiDigit(c)) {
    return c - '0';
  }
  if (base == 16 && c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (base == 16 && c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

// The character of "#123" or "#x7B", when it is one XML allows in a text.
std::optional<char32_t> numericReference(std::string_view body) {
  if (body.size() < 2 || body[0] != '#') {
    return std::nullopt;
  }
  const bool hex = body[1] == 'x' || body[1] == 'X';
  const int base = hex ? 16 : 10;
  const std::string_view digits = body.substr(hex ? 2 : 1);
  if (digits.empty()) {
    return std::nullopt;
  }
  char32_t value = 0;
  for (const char c : digits) {
    const int digit = digitValue(c, base);
    if (digit < 0) {
      return std::nullopt;
    }
    value = value * static_cast<char32_t>(base) + static_cast<char32_t>(digit);
    // Checked after each digit, so the value is at most 0x10FFFF before the next multiplication
    // and 32 bits cannot overflow, however many leading zeros or digits follow. For "#123" it runs
    // 1, 12, 123, which is '{'.
    if (value > kLargestCodePoint) {
      return std::nullopt;
    }
  }
  const bool surrogate = value >= 0xD800 && value <= 0xDFFF;
  if (value == 0 || surrogate || value == 0xFFFE || value == 0xFFFF) {
    return std::nullopt;
  }
  return value;
}

// The first byte carries the length mark and the top bits, each later byte six more bits: U+20AC
// becomes E2 82 AC. The caller has already ruled out surrogates and values above 0x10FFFF.
void appendUtf8(std::string &out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Decoded into `out` when `text` starts with a reference; its length then.
std::size_t decodeReference(std::string_view text, std::string &out) {
  // The search stops after the longest reference, so a lone '&' in a long text costs only a short
  // look ahead. `text` starts with '&', so a ';' is found at 1 or later and `end - 1` cannot wrap.
  const std::size_t end = text.substr(0, kLongestReference).find(';');
  if (end == std::string_view::npos) {
    return 0;
  }
  const std::string_view body = text.substr(1, end - 1);
  for (const auto &[name, character] : kEntities) {
    if (body == name) {
      out += character;
      return end + 1;
    }
  }
  if (const auto character = numericReference(body)) {
    appendUtf8(out, *character);
    return end + 1;
  }
  return 0;
}

} // namespace

std::string hubText(std::string_view moduleBytes) {
  std::string decoded;
  decoded.reserve(moduleBytes.size());
  for (std::size_t at = 0; at < moduleBytes.size();) {
    if (moduleBytes[at] == '&') {
      if (const std::size_t used = decodeReference(moduleBytes.substr(at), decoded)) {
        // Steps past the whole reference, so decoded text is not decoded again: "&amp;lt;" gives
        // "&lt;", not "<".
        at += used;
        continue;
      }
    }
    decoded += moduleBytes[at++];
  }
  const std::string repaired = text::repairedUtf8(decoded);
  std::string folded;
  folded.reserve(repaired.size());
  for (std::size_t at = 0; at < repaired.size(); ++at) {
    const char c = repaired[at];
    if (c == '\r' || c == '\n') {
      folded += ' ';
      if (c == '\r' && at + 1 < repaired.size() && repaired[at + 1] == '\n') {
        ++at;
      }
    } else {
      folded += c;
    }
  }
  return folded;
}

} // namespace mqtt

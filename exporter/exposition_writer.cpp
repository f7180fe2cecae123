/*
 * Appends metric text to one growing string: family writes the HELP and TYPE lines and stores the
 * name, and each sample line after it starts with that stored name. Label values are repaired if
 * they hold non-ASCII bytes, then escaped; numbers have their own formatter. A sample written
 * before any family would have an empty name.
 */
#include "exporter/exposition_writer.h"

#include "text/utf8_repair.h"

#include <array>
#include <charconv>
#include <cmath>

namespace exporter {
namespace {

void appendEscaped(std::string &text, std::string_view utf8) {
  for (const char c : utf8) {
    switch (c) {
    case '\\':
      text += "\\\\";
      break;
    case '"':
      text += "\\\"";
      break;
    case '\n':
      text += "\\n";
      break;
    default:
      text += c;
    }
  }
}

bool isAscii(std::string_view bytes) {
  for (const char c : bytes) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      return false;
    }
  }
  return true;
}

void appendLabelValue(std::string &text, std::string_view bytes) {
  // Names are nearly always ASCII, which needs no repair and no copy.
  if (isAscii(bytes)) {
    appendEscaped(text, bytes);
  } else {
    appendEscaped(text, text::repairedUtf8(bytes));
  }
}

void appendNumber(std::string &text, double value) {
  // std::to_chars would spell these nan and inf, so the special values are written out by hand.
  if (std::isnan(value)) {
    text += "NaN";
  } else if (std::isinf(value)) {
    text += value > 0 ? "+Inf" : "-Inf";
  } else {
    // The shortest text of a double takes at most 24 characters, as in -2.2250738585072014e-308,
    // so the call cannot run out of room.
    std::array<char, 32> digits{};
    const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), value);
    text.append(digits.data(), result.ptr);
  }
}

} // namespace

void ExpositionWriter::family(std::string_view name, std::string_view type, std::string_view help) {
  family_ = name;
  text_ += "# HELP ";
  text_ += name;
  text_ += ' ';
  text_ += help; // our own texts: no backslash or line break to escape
  text_ += "\n# TYPE ";
  text_ += name;
  text_ += ' ';
  text_ += type;
  text_ += '\n';
}

void ExpositionWriter::sample(double value, std::initializer_list<Label> labels) {
  text_ += family_;
  if (labels.size() != 0) {
    // An opening brace before the first label, a comma before each later one: {a="1",b="2"}. With
    // no labels there are no braces.
    char separator = '{';
    for (const Label &label : labels) {
      text_ += separator;
      text_ += label.name;
      text_ += "=\"";
      appendLabelValue(text_, label.value);
      text_ += '"';
      separator = ',';
    }
    text_ += '}';
  }
  text_ += ' ';
  appendNumber(text_, value);
  text_ += '\n';
}

} // namespace exporter

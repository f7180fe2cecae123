/*
 * Builds Prometheus text exposition output by appending to one string. A call to family writes the
 * header lines and sets the name that later sample calls use, so it must come before its samples.
 */
#include "tools/exporter/exposition_writer.h"

#include "tools/read/utf8_repair.h"

#include <array>
#include <charconv>
#include <cmath>

namespace exporter {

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
    // Opens the list before the first label and becomes a comma afterwards: {a="x",b="y"}. Without
    // labels no braces are written.
    char separator = '{';
    for (const Label &label : labels) {
      text_ += separator;
      text_ += label.name;
      text_ += "=\"";
      text_ += escapedLabelValue(label.value);
      text_ += '"';
      separator = ',';
    }
    text_ += '}';
  }
  text_ += ' ';
  text_ += numberText(value);
  text_ += '\n';
}

std::string escapedLabelValue(std::string_view bytes) {
  // Repair comes first, so the escaping loop works on valid UTF-8, where these ASCII bytes never
  // occur inside a longer character.
  const std::string text = reader::repairedUtf8(bytes);
  std::string escaped;
  escaped.reserve(text.size());
  for (const char c : text) {
    switch (c) {
    case '\\':
      escaped += "\\\\";
      break;
    case '"':
      escaped += "\\\"";
      break;
    case '\n':
      escaped += "\\n";
      break;
    default:
      escaped += c;
    }
  }
  return escaped;
}

std::string numberText(double value) {
  if (std::isnan(value)) {
    return "NaN";
  }
  if (std::isinf(value)) {
    return value > 0 ? "+Inf" : "-Inf";
  }
  // to_chars writes the shortest text that reads back as the same double, at most 24 characters,
  // so 32 suffice.
  std::array<char, 32> digits{};
  const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), value);
  return {digits.data(), result.ptr};
}

} // namespace exporter

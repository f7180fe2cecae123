#include "readings/input_values.h"

#include "text/ascii_text.h"

#include <charconv>

namespace readings {

std::optional<double> decimalValue(std::string_view text) {
  const std::string_view unsigned_ = text.starts_with('-') ? text.substr(1) : text;
  bool digit = false;
  bool point = false;
  for (const char c : unsigned_) {
    if (text::isAsciiDigit(c)) {
      digit = true;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      return std::nullopt;
    }
  }
  if (!digit) {
    return std::nullopt;
  }
  double value = 0;
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
  if (error != std::errc{} || end != text.data() + text.size()) {
    return std::nullopt; // out of range
  }
  return value;
}

std::optional<double> digitalState(std::string_view text) {
  const std::optional<double> value = decimalValue(text);
  if (value && (*value == 0 || *value == 1)) {
    return value;
  }
  return std::nullopt;
}

std::optional<double> counterValue(std::string_view text) {
  const std::optional<double> value = decimalValue(text);
  if (value && *value >= 0) {
    return value;
  }
  return std::nullopt;
}

} // namespace readings

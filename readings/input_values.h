#pragma once

#include <optional>
#include <string_view>

namespace readings {

// A value the module reports, when it is a plain decimal number ("12", "-0.5", "23.87"):
// digits with at most one point and an optional leading minus, nothing else around them, read
// without the locale. Anything else (empty, "n/a", "1e3", "inf", " 1") gives nothing.
std::optional<double> decimalValue(std::string_view text);

// A digital input's state: a decimal value of 0 or 1; nothing otherwise.
std::optional<double> digitalState(std::string_view text);

// A counter: a decimal value of 0 or more; nothing otherwise.
std::optional<double> counterValue(std::string_view text);

} // namespace readings

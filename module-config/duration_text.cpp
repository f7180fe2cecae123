#include "module-config/duration_text.h"

#include "text/ascii_text.h"

#include <array>
#include <charconv>
#include <cstdint>

namespace module_config {
namespace {

struct Unit {
  std::string_view suffix;
  std::int64_t milliseconds;
};

// Largest first; "ms" before "m" so that the longer suffix is tried first at each place.
constexpr std::array kUnits{Unit{"h", 3600000}, Unit{"ms", 1}, Unit{"m", 60000}, Unit{"s", 1000}};
constexpr std::array kUnitRank{0, 3, 1, 2}; // the order units must come in, by kUnits index

constexpr std::int64_t kLongest = 24LL * 3600000; // bounds the sum long before it overflows

} // namespace

std::optional<std::chrono::milliseconds> durationFromText(std::string_view text) {
  std::int64_t total = 0;
  int lastRank = -1;
  while (!text.empty()) {
    if (!text::isAsciiDigit(text.front())) {
      return std::nullopt; // from_chars would take a sign
    }
    std::int64_t amount = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), amount);
    if (error != std::errc{} || end == text.data() || amount > kLongest) {
      return std::nullopt;
    }
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    std::size_t unit = 0;
    while (unit < kUnits.size() && !text.starts_with(kUnits[unit].suffix)) {
      ++unit;
    }
    if (unit == kUnits.size() || kUnitRank[unit] <= lastRank) {
      return std::nullopt;
    }
    lastRank = kUnitRank[unit];
    text.remove_prefix(kUnits[unit].suffix.size());
    total += amount * kUnits[unit].milliseconds;
    if (total > kLongest) {
      return std::nullopt;
    }
  }
  if (lastRank < 0) {
    return std::nullopt;
  }
  return std::chrono::milliseconds(total);
}

} // namespace module_config

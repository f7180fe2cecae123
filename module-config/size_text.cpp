/*
 * Reads a size as digits followed directly by a unit and returns the bytes. The digits are parsed
 * first, what remains must equal a suffix in the unit table, and both steps are bounded by the
 * same largest size.
 */
#include "module-config/size_text.h"

#include "text/ascii_text.h"

#include <array>
#include <charconv>

namespace module_config {
namespace {

struct Unit {
  std::string_view suffix;
  std::uint64_t bytes;
};

constexpr std::uint64_t kKiB = 1024;
constexpr std::uint64_t kMiB = 1024 * kKiB;
constexpr std::uint64_t kGiB = 1024 * kMiB;
constexpr std::uint64_t kTiB = 1024 * kGiB;
constexpr std::array kUnits{
    Unit{"B", 1},     Unit{"KB", kKiB},  Unit{"KiB", kKiB}, Unit{"MB", kMiB},  Unit{"MiB", kMiB},
    Unit{"GB", kGiB}, Unit{"GiB", kGiB}, Unit{"TB", kTiB},  Unit{"TiB", kTiB},
};

constexpr std::uint64_t kLargest = kTiB;

} // namespace

std::optional<std::uint64_t> sizeFromText(std::string_view text) {
  if (text == "0") {
    return 0;
  }
  if (text.empty() || !text::isAsciiDigit(text.front())) {
    return std::nullopt; // from_chars would take a sign
  }
  std::uint64_t amount = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), amount);
  if (error != std::errc{} || amount > kLargest) {
    return std::nullopt;
  }
  const std::string_view suffix = text.substr(static_cast<std::size_t>(end - text.data()));
  for (const Unit &unit : kUnits) {
    // The match is exact, so "1024", "10 MB" and "10mb" find no unit and give nothing.
    if (suffix == unit.suffix) {
      // Dividing the limit avoids an overflowing product: for GB the quotient is 1024, so "1024GB"
      // passes and "1025GB" does not.
      if (amount > kLargest / unit.bytes) {
        return std::nullopt;
      }
      return amount * unit.bytes;
    }
  }
  return std::nullopt;
}

} // namespace module_config

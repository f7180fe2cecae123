/*
 * Works out how long one probe may run from the scrape timeout header and the module's own
 * timeout.
 */
#include "exporter/probe_budget.h"

#include <charconv>
#include <cmath>

namespace exporter {
namespace {

std::optional<double> positiveSeconds(std::string_view text) {
  double seconds = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  // from_chars also reads "inf" and "nan", which isfinite turns away; the end check refuses
  // trailing text, as in "10s".
  if (text.empty() || error != std::errc{} || end != text.data() + text.size() ||
      !std::isfinite(seconds) || seconds <= 0) {
    return std::nullopt;
  }
  return seconds;
}

} // namespace

std::chrono::milliseconds probeBudget(std::optional<std::string_view> scrapeTimeoutHeader,
                                      std::chrono::milliseconds moduleTimeout) {
  const std::optional<double> seconds =
      scrapeTimeoutHeader ? positiveSeconds(*scrapeTimeoutHeader) : std::nullopt;
  if (!seconds) {
    return moduleTimeout;
  }
  const std::chrono::duration<double, std::milli> scrape(*seconds * 1000);
  // A header of 10 s leaves 9500 ms and one of 0.6 s leaves 100 ms, while 0.5 s stays 500 ms.
  const auto budget = scrape > kScrapeMargin ? scrape - kScrapeMargin : scrape;
  // Compared in floating point before the cast, so a huge header never reaches the integer
  // conversion.
  if (budget >= moduleTimeout) {
    return moduleTimeout;
  }
  return std::chrono::duration_cast<std::chrono::milliseconds>(budget);
}

} // namespace exporter

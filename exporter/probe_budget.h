#pragma once

#include <chrono>
#include <optional>
#include <string_view>

namespace exporter {

// What Prometheus keeps for itself out of its scrape timeout: the reply must still reach it.
inline constexpr std::chrono::milliseconds kScrapeMargin{500};

// How long a probe may take: the module's timeout, capped by the scrape's own timeout (the
// X-Prometheus-Scrape-Timeout-Seconds header, in seconds) less the margin. A header that is
// not a positive number is ignored; one no longer than the margin is taken whole.
std::chrono::milliseconds probeBudget(std::optional<std::string_view> scrapeTimeoutHeader,
                                      std::chrono::milliseconds moduleTimeout);

} // namespace exporter

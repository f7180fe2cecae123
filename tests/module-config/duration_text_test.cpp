/*
 * Runs one table of texts through durationFromText and compares each result with the expected
 * duration, or with an empty optional where the text is no valid duration.
 */
#include "module-config/duration_text.h"

#include <chrono>
#include <gtest/gtest.h>
#include <optional>
#include <string_view>

namespace {

using namespace std::chrono_literals;

TEST(DurationText, PrometheusDurations) {
  const struct {
    // Units run from large to small, each once: 1m500ms is 60000 + 500 = 60500 ms, while 30s1m
    // gives nothing.
    std::string_view text;
    std::optional<std::chrono::milliseconds> duration;
  } cases[] = {
      {"10s", 10s},
      {"1500ms", 1500ms},
      {"1m30s", 90s},
      {"1h", 1h},
      {"1m500ms", 60500ms},
      {"0s", 0ms},
      {"", {}},
      {"10", {}},
      {"1.5s", {}},
      {"s", {}},
      {"-1s", {}},
      {"+1s", {}},
      {"30s1m", {}},
      {"1s1s", {}},
      {"1d", {}},
      {"1 s", {}},
      {"99999999999999999999s", {}},
  };
  for (const auto &each : cases) {
    EXPECT_EQ(module_config::durationFromText(each.text), each.duration) << each.text;
  }
}

} // namespace

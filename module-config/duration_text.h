#pragma once

#include <chrono>
#include <optional>
#include <string_view>

namespace module_config {

// A duration written as Prometheus writes them: whole numbers with units, largest first, each
// unit at most once ("10s", "1m30s", "1500ms", "1h"). Nothing for any other text.
std::optional<std::chrono::milliseconds> durationFromText(std::string_view text);

} // namespace module_config

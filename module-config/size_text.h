#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace module_config {

// A size written as Prometheus writes its sizes (body_size_limit): a whole number and one unit,
// B, KB, MB, GB or TB, each a power of 1024, or the same with KiB, MiB, GiB and TiB; "0" alone
// is zero. Nothing for any other text, and for more than 1 TiB.
std::optional<std::uint64_t> sizeFromText(std::string_view text);

} // namespace module_config

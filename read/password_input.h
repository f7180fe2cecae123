#pragma once

#include <iosfwd>
#include <optional>
#include <string>

namespace reader {

// The password from the first line of `in` (its line break dropped) when `fromStdin`, else
// from the environment variable QX40_PASSWORD. Nothing when that source has none: `in` ends
// before its first byte, or the variable is not set (set but empty is the empty password).
std::optional<std::string> modulePassword(bool fromStdin, std::istream &in);

} // namespace reader

#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace interop {

// The first executable called `name` on PATH or, since servers live there, in /usr/sbin and
// /usr/local/sbin, which a non-root PATH often lacks.
std::optional<std::filesystem::path> findProgram(std::string_view name);

} // namespace interop

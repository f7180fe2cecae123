#pragma once

#include <functional>
#include <string_view>

namespace process {

// One line for standard error; may be called from any thread.
using LogLine = std::function<void(std::string_view)>;

} // namespace process

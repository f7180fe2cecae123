#pragma once

#include <chrono>
#include <functional>

namespace testsupport {

// Until `condition` holds or `wait` ends, looking again every few milliseconds; its last value.
bool eventually(const std::function<bool()> &condition, std::chrono::milliseconds wait);

} // namespace testsupport

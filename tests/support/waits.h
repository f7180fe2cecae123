#pragma once

#include <chrono>

namespace testsupport {

// How long the tests wait. kLongWait bounds what should come at once: only a hang reaches it, so
// a call that waits it out fails instead of passing late.
inline constexpr auto kLongWait = std::chrono::seconds(20);
// For a wait that must run out: short, so the suites stay quick.
inline constexpr auto kShortWait = std::chrono::milliseconds(300);
// For a child process to say it is ready, or to end when asked or by itself.
inline constexpr auto kProcessWait = std::chrono::seconds(10);

} // namespace testsupport

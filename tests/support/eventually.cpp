/*
 * Polls a condition on the calling thread against a steady-clock deadline, sleeping 10 ms between
 * looks.
 */
#include "eventually.h"

#include <thread>

namespace testsupport {

bool eventually(const std::function<bool()> &condition, std::chrono::milliseconds wait) {
  const auto end = std::chrono::steady_clock::now() + wait;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= end) {
      // The deadline may pass while `condition` itself runs, so it gets one last look.
      return condition();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

} // namespace testsupport

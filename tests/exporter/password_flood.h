#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace exporter_test {

struct FloodOutcome {
  std::uint64_t wrongTries = 0;
  std::uint64_t wrongLetIn = 0;
  int rightTries = 0;
  int rightRefused = 0;
};

// `clients` threads each trying a wrong password again and again (`wrong(client)`, true when
// let in) while this thread tries the right one (`right()`, likewise) for `duration`, at least
// once; the flood goes on until the last right try is done.
FloodOutcome flood(int clients, std::chrono::milliseconds duration,
                   const std::function<bool(int)> &wrong, const std::function<bool()> &right);

} // namespace exporter_test

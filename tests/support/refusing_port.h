#pragma once

#include "loopback_socket.h"

#include <cstdint>

namespace testsupport {

// A loopback port that is bound but never listened on, so every connection to it is refused.
// The port stays taken (nobody else gets it) for the object's lifetime.
class RefusingPort {
public:
  RefusingPort() : bound_(bindLoopback()) {}

  std::uint16_t port() const { return bound_.port; }

private:
  LoopbackSocket bound_;
};

} // namespace testsupport

#pragma once

#include "descriptor.h"

#include <cstdint>

namespace testsupport {

// A TCP socket on a port of 127.0.0.1 (or ::1) that the system picked, and that port. It holds
// the port for as long as it lives, so nobody else can take it in between.
struct LoopbackSocket {
  Descriptor socket;
  std::uint16_t port = 0;
};

// Bound but not listening: every connection to the port is refused. Throws std::runtime_error
// when the address cannot be bound.
LoopbackSocket bindLoopback(bool ipv6 = false);
// Bound and listening, ready to be accepted on or handed to a server.
LoopbackSocket listenOnLoopback(bool ipv6 = false);
// A port of 127.0.0.1 that was free a moment ago, for a program that binds it itself.
std::uint16_t freePort();

} // namespace testsupport

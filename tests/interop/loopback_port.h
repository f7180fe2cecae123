#pragma once

#include <cstdint>

namespace interop {

// A TCP port on 127.0.0.1 that was free a moment ago: bound with port 0, read back, released.
// A server started on it may still lose it to someone else, so callers retry on failure.
std::uint16_t freeLoopbackPort();

// True when a TCP connection to 127.0.0.1:port is accepted; the connection is closed at once.
bool acceptsConnection(std::uint16_t port);

} // namespace interop

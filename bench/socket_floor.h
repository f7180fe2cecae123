#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace bench {

// The least any client can do: connect to 127.0.0.1, write the request, read until the peer
// closes, parse nothing. Returns the bytes read; -1 when the connection failed.
long long bareSocketGet(std::uint16_t port, std::string_view request);

// Writes all of `bytes` to a connected socket; false when the connection failed.
bool sendAll(int fd, std::string_view bytes);

} // namespace bench

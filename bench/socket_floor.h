#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string_view>

namespace bench {

// The least any client can do: connect to 127.0.0.1, write the request, read until the peer
// closes, parse nothing. Returns the bytes read; -1 when the connection failed.
long long bareSocketGet(std::uint16_t port, std::string_view request);

// What the large-body floor kept: every byte, in one block grown by realloc.
struct ReceivedBytes {
  std::unique_ptr<char, decltype(&std::free)> data{nullptr, &std::free};
  std::size_t size = 0;
};

// The floor for a large body: as bareSocketGet, but every byte is kept, read straight into one
// block that grows by realloc (doubling, 64 KiB first). Empty when the connection failed.
std::optional<ReceivedBytes> bareSocketReceive(std::uint16_t port, std::string_view request);

// Writes all of `bytes` to a connected socket; false when the connection failed.
bool sendAll(int fd, std::string_view bytes);

} // namespace bench

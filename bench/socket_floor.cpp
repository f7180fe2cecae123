#include "socket_floor.h"

#include "descriptor.h"

#include <algorithm>
#include <arpa/inet.h>
#include <array>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>

namespace bench {
namespace {

// Connects to 127.0.0.1 and writes the request; false when that failed.
bool connectAndSend(const testsupport::Descriptor &socket, std::uint16_t port,
                    std::string_view request) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // A server that never closes must not hang the benchmark.
  const timeval wait{10, 0};
  // The order matters: a failed socket call stops the chain, and the receive timeout is in place
  // before any read.
  return socket.get() >= 0 &&
         ::setsockopt(socket.get(), SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait) == 0 &&
         ::connect(socket.get(), reinterpret_cast<const sockaddr *>(&address), sizeof address) ==
             0 &&
         sendAll(socket.get(), request);
}

} // namespace

long long bareSocketGet(std::uint16_t port, std::string_view request) {
  const testsupport::Descriptor socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!connectAndSend(socket, port, request)) {
    return -1;
  }
  std::array<char, 64 * 1024> buffer;
  long long total = 0;
  for (;;) {
    const auto got = ::recv(socket.get(), buffer.data(), buffer.size(), 0);
    // A receive that times out after 10 seconds also lands here, so a stalled server counts as a
    // failure, not as a short reply.
    if (got < 0) {
      return -1;
    }
    if (got == 0) {
      return total;
    }
    total += got;
  }
}

std::optional<ReceivedBytes> bareSocketReceive(std::uint16_t port, std::string_view request) {
  const testsupport::Descriptor socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!connectAndSend(socket, port, request)) {
    return std::nullopt;
  }
  ReceivedBytes received;
  std::size_t capacity = 0;
  for (;;) {
    // Growing whenever the block is full keeps the length passed to recv above zero; a zero length
    // would return 0 and look like the peer closing. Capacity goes 0, 64 KiB, 128 KiB, 256 KiB.
    if (received.size == capacity) {
      capacity = std::max<std::size_t>(2 * capacity, 64 * 1024);
      void *grown = std::realloc(received.data.get(), capacity);
      if (grown == nullptr) {
        return std::nullopt;
      }
      // realloc has already taken over the old block, so ownership is dropped without freeing it;
      // a plain reset would free it again.
      received.data.release();
      received.data.reset(static_cast<char *>(grown));
    }
    const auto got =
        ::recv(socket.get(), received.data.get() + received.size, capacity - received.size, 0);
    if (got < 0) {
      return std::nullopt;
    }
    if (got == 0) {
      return received;
    }
    received.size += static_cast<std::size_t>(got);
  }
}

bool sendAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a closed peer into
    // an error return instead of a SIGPIPE that would end the process.
    const auto sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent <= 0) {
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

} // namespace bench

#include "loopback_port.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace interop {
namespace {

sockaddr_in loopback(std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  return address;
}

// Closes the descriptor on every path out of the caller.
class Socket {
public:
  Socket() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    if (fd_ < 0) {
      // A constructor that throws never gets its destructor run, so close() does not see the
      // negative descriptor.
      throw std::runtime_error("socket() failed");
    }
  }
  ~Socket() { ::close(fd_); }
  Socket(const Socket &) = delete;
  Socket &operator=(const Socket &) = delete;
  int fd() const { return fd_; }

private:
  int fd_;
};

} // namespace

std::uint16_t freeLoopbackPort() {
  const Socket probe;
  sockaddr_in address = loopback(0);
  socklen_t length = sizeof address;
  if (::bind(probe.fd(), reinterpret_cast<sockaddr *>(&address), length) != 0 ||
      ::getsockname(probe.fd(), reinterpret_cast<sockaddr *>(&address), &length) != 0) {
    throw std::runtime_error("cannot bind a port on 127.0.0.1");
  }
  return ntohs(address.sin_port);
}

bool acceptsConnection(std::uint16_t port) {
  const Socket probe;
  const sockaddr_in address = loopback(port);
  // The kernel completes the handshake for a listening socket, so this can be true before the
  // server calls accept().
  return ::connect(probe.fd(), reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
}

} // namespace interop

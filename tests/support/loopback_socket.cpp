/*
 * Opens stream sockets on a loopback address with a port of the system's choosing. Listening
 * builds on binding, and the search for a free port binds and lets go. The descriptor is owned by
 * the returned struct from the moment it exists, so every throw after that closes it.
 */
#include "loopback_socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>

namespace testsupport {

LoopbackSocket bindLoopback(bool ipv6) {
  const char *const name = ipv6 ? "::1" : "127.0.0.1";
  LoopbackSocket bound{
      Descriptor(::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))};
  if (bound.socket.get() < 0) {
    throw std::runtime_error(std::string("socket() failed for ") + name);
  }
  sockaddr_storage address{};
  socklen_t length = 0;
  if (ipv6) {
    const int only = 1;
    ::setsockopt(bound.socket.get(), IPPROTO_IPV6, IPV6_V6ONLY, &only, sizeof only);
    auto &in6 = reinterpret_cast<sockaddr_in6 &>(address);
    in6.sin6_family = AF_INET6;
    in6.sin6_addr = in6addr_loopback;
    length = sizeof in6;
  } else {
    auto &in4 = reinterpret_cast<sockaddr_in &>(address);
    in4.sin_family = AF_INET;
    in4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    length = sizeof in4;
  }
  // The zeroed storage leaves the port at 0, which makes bind pick a free one; getsockname then
  // writes the real address over the same storage.
  auto *generic = reinterpret_cast<sockaddr *>(&address);
  if (::bind(bound.socket.get(), generic, length) != 0 ||
      ::getsockname(bound.socket.get(), generic, &length) != 0) {
    throw std::runtime_error(std::string("cannot bind a port on ") + name);
  }
  // The port is stored in network byte order.
  bound.port = ntohs(ipv6 ? reinterpret_cast<sockaddr_in6 &>(address).sin6_port
                          : reinterpret_cast<sockaddr_in &>(address).sin_port);
  return bound;
}

LoopbackSocket listenOnLoopback(bool ipv6) {
  LoopbackSocket listening = bindLoopback(ipv6);
  if (::listen(listening.socket.get(), 16) != 0) {
    throw std::runtime_error(ipv6 ? "cannot listen on ::1" : "cannot listen on 127.0.0.1");
  }
  return listening;
}

std::uint16_t freePort() {
  // The port is copied out before the temporary closes its socket, so another process can take it
  // before the caller binds it.
  return bindLoopback().port; // released again at once
}

} // namespace testsupport

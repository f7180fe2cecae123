#include "exporter/listen_address.h"

#include "device/ascii_text.h"

#include <arpa/inet.h>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <memory>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace exporter {
namespace {

std::string withQuotes(std::string_view text) {
  std::string quoted = "'";
  quoted += text;
  quoted += '\'';
  return quoted;
}

void checkPort(std::string_view whole, std::string_view port) {
  unsigned number = 0;
  const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), number);
  if (port.empty() || !device::isAsciiDigit(port.front()) || error != std::errc{} ||
      end != port.data() + port.size() || number > 65535) {
    throw ListenAddressError("--web.listen-address wants HOST:PORT with a port from 0 to 65535, "
                             "not " +
                             withQuotes(whole));
  }
}

std::string addressText(const sockaddr_storage &address) {
  std::array<char, INET6_ADDRSTRLEN> host{};
  if (address.ss_family == AF_INET6) {
    const auto &ipv6 = reinterpret_cast<const sockaddr_in6 &>(address);
    ::inet_ntop(AF_INET6, &ipv6.sin6_addr, host.data(), host.size());
    std::string text = "[";
    text += host.data();
    text += "]:";
    text += std::to_string(ntohs(ipv6.sin6_port));
    return text;
  }
  const auto &ipv4 = reinterpret_cast<const sockaddr_in &>(address);
  ::inet_ntop(AF_INET, &ipv4.sin_addr, host.data(), host.size());
  return std::string(host.data()) + ":" + std::to_string(ntohs(ipv4.sin_port));
}

struct AddressListDeleter {
  void operator()(addrinfo *list) const { ::freeaddrinfo(list); }
};

} // namespace

ListenAddress parseListenAddress(std::string_view text) {
  const std::size_t colon = text.rfind(':');
  if (colon == std::string_view::npos) {
    throw ListenAddressError("--web.listen-address wants HOST:PORT, not " + withQuotes(text));
  }
  std::string_view host = text.substr(0, colon);
  const std::string_view port = text.substr(colon + 1);
  if (host.starts_with('[') && host.ends_with(']') && host.size() > 2) {
    host = host.substr(1, host.size() - 2);
  } else if (host.find_first_of("[]:") != std::string_view::npos) {
    throw ListenAddressError("--web.listen-address wants an IPv6 address in brackets, as in "
                             "[::1]:19696, not " +
                             withQuotes(text));
  }
  checkPort(text, port);
  return {std::string(host), std::string(port)};
}

ListeningSocket::ListeningSocket(const ListenAddress &address) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo *found = nullptr;
  const int lookup = ::getaddrinfo(address.host.empty() ? nullptr : address.host.c_str(),
                                   address.port.c_str(), &hints, &found);
  std::string where = address.host;
  if (where.find(':') != std::string::npos) {
    where.insert(0, 1, '[');
    where += ']';
  }
  where += ':';
  where += address.port;
  if (lookup != 0) {
    throw ListenAddressError("cannot listen on " + where + ": " + ::gai_strerror(lookup));
  }
  const std::unique_ptr<addrinfo, AddressListDeleter> list(found);
  // With no host, the IPv6 wildcard (which takes IPv4 too) where the system has one.
  const addrinfo *chosen = found;
  for (const addrinfo *each = found; each != nullptr && address.host.empty();
       each = each->ai_next) {
    if (each->ai_family == AF_INET6) {
      chosen = each;
      break;
    }
  }
  fd_ = ::socket(chosen->ai_family, chosen->ai_socktype | SOCK_CLOEXEC, chosen->ai_protocol);
  const int on = 1;
  if (fd_ < 0 || ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
      ::bind(fd_, chosen->ai_addr, chosen->ai_addrlen) != 0 || ::listen(fd_, SOMAXCONN) != 0) {
    const int error = errno;
    if (fd_ >= 0) {
      ::close(fd_);
    }
    throw ListenAddressError("cannot listen on " + where + ": " + std::strerror(error));
  }
  sockaddr_storage bound{};
  socklen_t length = sizeof bound;
  ::getsockname(fd_, reinterpret_cast<sockaddr *>(&bound), &length);
  bound_ = addressText(bound);
}

ListeningSocket::~ListeningSocket() {
  if (fd_ >= 0) {
    ::close(fd_);
  }
}

int ListeningSocket::release() {
  return std::exchange(fd_, -1);
}

} // namespace exporter

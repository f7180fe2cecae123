/*
 * Turns a listen address text into a bound, listening socket. parseListenAddress splits and checks
 * the text without touching the network; the ListeningSocket constructor then resolves, binds and
 * listens through a short-lived asio acceptor and keeps only the bare descriptor. System errors on
 * the way become ListenAddressError, with the address in the message.
 */
#include "exporter/listen_address.h"

#include "text/ascii_text.h"

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/ip/v6_only.hpp>
#include <charconv>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace exporter {
namespace {

using asio::ip::tcp;

std::string withQuotes(std::string_view text) {
  std::string quoted = "'";
  quoted += text;
  quoted += '\'';
  return quoted;
}

// The number must use up the whole port text: 80 passes, 80x stops at the x, 65536 is out of range
// and an empty port fails. whole is there for the message only.
void checkPort(std::string_view whole, std::string_view port) {
  unsigned number = 0;
  const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), number);
  if (port.empty() || !text::isAsciiDigit(port.front()) || error != std::errc{} ||
      end != port.data() + port.size() || number > 65535) {
    throw ListenAddressError("--web.listen-address wants HOST:PORT with a port from 0 to 65535, "
                             "not " +
                             withQuotes(whole));
  }
}

std::string endpointText(const tcp::endpoint &endpoint) {
  const std::string port = std::to_string(endpoint.port());
  if (endpoint.address().is_v6()) {
    return "[" + endpoint.address().to_string() + "]:" + port;
  }
  return endpoint.address().to_string() + ":" + port;
}

// With no host, the IPv6 wildcard taking IPv4 as well, whatever the host's
// net.ipv6.bindv6only says; the IPv4 one where the system has no IPv6.
void openWildcard(tcp::acceptor &acceptor, unsigned short port) {
  std::error_code error;
  acceptor.open(tcp::v6(), error);
  // Only a failed open falls back to IPv4. If the bind below fails, say because the port is taken,
  // it throws instead.
  if (!error) {
    // Has to be set before the bind, after which the system no longer lets it change.
    acceptor.set_option(asio::ip::v6_only(false));
    acceptor.set_option(tcp::acceptor::reuse_address(true));
    acceptor.bind(tcp::endpoint(tcp::v6(), port));
    return;
  }
  acceptor.open(tcp::v4());
  acceptor.set_option(tcp::acceptor::reuse_address(true));
  acceptor.bind(tcp::endpoint(tcp::v4(), port));
}

} // namespace

ListenAddress parseListenAddress(std::string_view text) {
  // The last colon splits, so [::1]:80 gives the host [::1] and the port 80.
  const std::size_t colon = text.rfind(':');
  if (colon == std::string_view::npos) {
    throw ListenAddressError("--web.listen-address wants HOST:PORT, not " + withQuotes(text));
  }
  std::string_view host = text.substr(0, colon);
  const std::string_view port = text.substr(colon + 1);
  // Brackets are stripped only around something: [] falls through to the next test and is refused,
  // as is ::1:80, whose host part ::1 still holds colons.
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
  std::string where = address.host;
  if (where.find(':') != std::string::npos) {
    where = "[" + where + "]";
  }
  where += ':';
  where += address.port;
  asio::io_context io;
  tcp::acceptor acceptor(io);
  try {
    if (address.host.empty()) {
      // Counts on a port that checkPort has passed. The result is not looked at, and a text that
      // did not parse would leave 0, a port of the system's choice.
      unsigned short port = 0;
      std::from_chars(address.port.data(), address.port.data() + address.port.size(), port);
      openWildcard(acceptor, port);
    } else {
      tcp::resolver resolver(io);
      // Only the first address found is used, so a name with several listens on one of them.
      const tcp::endpoint endpoint =
          resolver
              .resolve(address.host, address.port,
                       tcp::resolver::passive | tcp::resolver::numeric_service)
              .begin()
              ->endpoint();
      acceptor.open(endpoint.protocol());
      // Lets a restarted server bind while connections of the last run still linger in TIME_WAIT.
      acceptor.set_option(tcp::acceptor::reuse_address(true));
      acceptor.bind(endpoint);
    }
    acceptor.listen(tcp::acceptor::max_listen_connections);
    // Nothing is started from here, but a descriptor should not leak into what ever is.
    ::fcntl(acceptor.native_handle(), F_SETFD, FD_CLOEXEC);
    bound_ = endpointText(acceptor.local_endpoint());
  } catch (const std::system_error &error) {
    throw ListenAddressError("cannot listen on " + where + ": " + error.code().message());
  }
  // Without the release the acceptor would close the descriptor as it goes out of scope, which is
  // what happens when a step above throws.
  fd_ = acceptor.release();
}

ListeningSocket::~ListeningSocket() {
  if (fd_ >= 0) {
    ::close(fd_);
  }
}

int ListeningSocket::release() {
  // Leaves -1 behind, which the destructor skips; a second call returns -1.
  return std::exchange(fd_, -1);
}

} // namespace exporter

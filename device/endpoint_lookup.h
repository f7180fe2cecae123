#pragma once

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <system_error>

namespace device {

// A port text as a port number: decimal digits for 1 to 65535, or a TCP service name that the
// system knows. Empty for anything else, the empty text included.
std::optional<std::uint16_t> portNumber(const std::string &text);

// What the resolver answered to one question: an error, or the addresses in its order.
struct LookupAnswer {
  std::error_code error;
  std::optional<asio::ip::tcp::endpoint> first;
};
using AddressAnswered = std::function<void(LookupAnswer)>;
// Asks for the host's addresses of one kind; `answered` runs once.
using AddressQuestion = std::function<void(asio::ip::tcp protocol, AddressAnswered answered)>;
using AddressFound = std::function<void(std::optional<asio::ip::tcp::endpoint>)>;

// Asks for IPv4 addresses and, only when that answer says the host has none, for IPv6 ones.
// Any other failure (a name server that did not answer in time, say) ends the lookup: asking
// again would only make the caller wait once more. `found` runs once.
void firstAddress(const AddressQuestion &ask, AddressFound found);

// Where a connection goes, from the host and port texts of a URL.
struct Destination {
  std::string host;
  std::uint16_t port = 0;
  std::optional<asio::ip::tcp::endpoint> address; // when the host is an address written out
};

// Nothing when the texts cannot name an endpoint: a port text that is no port, a NUL in either.
std::optional<Destination> destination(const std::string &host, const std::string &port);

// The one address to connect to for a host name, by firstAddress over the system resolver;
// `found` runs once, with nothing when the resolver was cancelled.
void resolveName(asio::ip::tcp::resolver &resolver, const Destination &to, AddressFound found);

} // namespace device

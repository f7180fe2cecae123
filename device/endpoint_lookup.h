#pragma once

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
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
using AddressQuestion = std::function<LookupAnswer(asio::ip::tcp protocol)>;

// Asks for IPv4 addresses and, only when that answer says the host has none, for IPv6 ones.
// Any other failure (a name server that did not answer in time, say) ends the lookup: asking
// again would only make the caller wait once more.
std::optional<asio::ip::tcp::endpoint> firstAddress(const AddressQuestion &ask);

// The one address to connect to, by firstAddress over the system resolver.
std::optional<asio::ip::tcp::endpoint> lookUpEndpoint(asio::io_context &io, const std::string &host,
                                                      const std::string &port);

} // namespace device

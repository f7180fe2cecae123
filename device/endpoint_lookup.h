#pragma once

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace device {

// A port text as a port number: decimal digits for 1 to 65535, or a TCP service name that the
// system knows. Empty for anything else, the empty text included.
std::optional<std::uint16_t> portNumber(const std::string &text);

// The one address to connect to: an IPv4 address for the host if there is one, otherwise an
// IPv6 address; always the first that the resolver returns.
std::optional<asio::ip::tcp::endpoint> lookUpEndpoint(asio::io_context &io, const std::string &host,
                                                      const std::string &port);

} // namespace device

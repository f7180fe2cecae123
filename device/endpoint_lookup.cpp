#include "device/endpoint_lookup.h"

#include "device/ascii_text.h"

#include <algorithm>
#include <arpa/inet.h>
#include <array>
#include <charconv>
#include <netdb.h>

namespace device {
namespace {

std::optional<std::uint16_t> servicePort(const std::string &name) {
  servent entry{};
  servent *found = nullptr;
  std::array<char, 4096> scratch{};
  if (::getservbyname_r(name.c_str(), "tcp", &entry, scratch.data(), scratch.size(), &found) != 0 ||
      found == nullptr) {
    return std::nullopt;
  }
  return ntohs(static_cast<std::uint16_t>(found->s_port));
}

} // namespace

std::optional<std::uint16_t> portNumber(const std::string &text) {
  if (text.empty()) {
    return std::nullopt;
  }
  // Digits are read here rather than by the resolver, which would wrap 70000 round to 4464.
  if (std::ranges::all_of(text, isAsciiDigit)) {
    unsigned long value = 0;
    const auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || value == 0 || value > 65535) {
      return std::nullopt;
    }
    return static_cast<std::uint16_t>(value);
  }
  const auto port = servicePort(text);
  if (!port || *port == 0) {
    return std::nullopt;
  }
  return port;
}

std::optional<asio::ip::tcp::endpoint> lookUpEndpoint(asio::io_context &io, const std::string &host,
                                                      const std::string &port) {
  // The resolver takes C strings: a NUL inside a text would silently cut it to another name.
  if (host.find('\0') != std::string::npos || port.find('\0') != std::string::npos) {
    return std::nullopt;
  }
  const auto number = portNumber(port);
  if (!number) {
    return std::nullopt;
  }
  asio::ip::tcp::resolver resolver(io);
  // No address_configured flag: a machine with nothing but loopback must still reach ::1.
  const auto flags = asio::ip::resolver_base::numeric_service;
  for (const auto protocol : {asio::ip::tcp::v4(), asio::ip::tcp::v6()}) {
    std::error_code error;
    const auto results = resolver.resolve(protocol, host, std::to_string(*number), flags, error);
    if (!error && !results.empty()) {
      return results.begin()->endpoint();
    }
  }
  return std::nullopt;
}

} // namespace device

#include "device/endpoint_lookup.h"

#include "text/ascii_text.h"

#include <algorithm>
#include <charconv>

namespace device {
namespace {

// Letters, digits and hyphens with at least one letter: anything else (" 80", "+80", "-1") is
// kept from the resolver, which would read some of it as a number.
bool looksLikeServiceName(const std::string &text) {
  return std::ranges::any_of(text, text::isAsciiLetter) && std::ranges::all_of(text, [](char c) {
           return text::isAsciiLetter(c) || text::isAsciiDigit(c) || c == '-';
         });
}

std::optional<std::uint16_t> servicePort(const std::string &name) {
  if (!looksLikeServiceName(name)) {
    return std::nullopt;
  }
  // Without a host the resolver only looks the service up; no name lookup goes out. A blocking
  // lookup runs nothing on its io_context.
  asio::io_context io(1);
  asio::ip::tcp::resolver resolver(io);
  std::error_code error;
  const auto results =
      resolver.resolve(asio::ip::tcp::v4(), "", name, asio::ip::resolver_base::passive, error);
  if (error || results.empty()) {
    return std::nullopt;
  }
  return results.begin()->endpoint().port();
}

} // namespace

std::optional<std::uint16_t> portNumber(const std::string &text) {
  if (text.empty()) {
    return std::nullopt;
  }
  // Digits are read here rather than by the resolver, which would wrap 70000 round to 4464.
  if (std::ranges::all_of(text, text::isAsciiDigit)) {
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

std::optional<Destination> destination(const std::string &host, const std::string &port) {
  // The resolver takes C strings: a NUL inside a text would silently cut it to another name.
  if (host.find('\0') != std::string::npos || port.find('\0') != std::string::npos) {
    return std::nullopt;
  }
  const auto number = portNumber(port);
  if (!number) {
    return std::nullopt;
  }
  Destination to{host, *number, std::nullopt};
  // Speed: an address written out needs no resolver, which would make a reused exchange a
  // quarter slower (132 against 105 us on loopback). An IPv6 one also has no IPv4 one to ask for,
  // and resolvers do not all say so alike: Wine passes its host's own error code on. Other forms
  // the resolver reads as numbers
  // ("127.1") still go to it.
  std::error_code notAnAddress;
  const auto address = asio::ip::make_address(host, notAnAddress);
  if (!notAnAddress) {
    to.address = asio::ip::tcp::endpoint(address, *number);
  }
  return to;
}

void resolveName(asio::ip::tcp::resolver &resolver, const Destination &to, AddressFound found) {
  firstAddress(
      [&resolver, host = to.host, service = std::to_string(to.port)](asio::ip::tcp protocol,
                                                                     AddressAnswered answered) {
        // No address_configured flag: a machine with nothing but loopback must still reach ::1.
        resolver.async_resolve(
            protocol, host, service, asio::ip::resolver_base::numeric_service,
            [answered = std::move(answered)](std::error_code error,
                                             asio::ip::tcp::resolver::results_type results) {
              LookupAnswer answer{error, std::nullopt};
              if (!error && !results.empty()) {
                answer.first = results.begin()->endpoint();
              }
              answered(answer);
            });
      },
      std::move(found));
}

void firstAddress(const AddressQuestion &ask, AddressFound found) {
  ask(asio::ip::tcp::v4(), [ask, found = std::move(found)](LookupAnswer ipv4) {
    if (ipv4.first) {
      found(ipv4.first);
      return;
    }
    // The resolver's "no such name" and "no address of that kind" (an IPv6 literal asked for
    // IPv4 gives the first); an empty answer says the same.
    const bool noIpv4Address = !ipv4.error || ipv4.error == asio::error::host_not_found ||
                               ipv4.error == asio::error::no_data;
    if (!noIpv4Address) {
      found(std::nullopt);
      return;
    }
    ask(asio::ip::tcp::v6(), [found](LookupAnswer ipv6) { found(ipv6.first); });
  });
}

} // namespace device

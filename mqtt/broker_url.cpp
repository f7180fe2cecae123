/*
 * Reads a broker URL from left to right: the scheme sets the TLS flag and the default port, the
 * host is cut out next, and what follows it must be empty or a colon with a port. A text that
 * breaks a rule at any step yields nothing, so a caller never gets a half-filled result. The
 * search for user info works on the raw text and does not need it to parse.
 */
#include "mqtt/broker_url.h"

#include "text/ascii_text.h"

#include <algorithm>
#include <charconv>

namespace mqtt {
namespace {

bool hostCharacter(char c) {
  return text::isAsciiLetter(c) || text::isAsciiDigit(c) || c == '.' || c == '-' || c == '_';
}

std::optional<int> portNumber(std::string_view text) {
  int port = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
  // from_chars stops at the first character that is no digit, so "1883x" is caught by comparing
  // the end; "70000" fits an int and is caught by the range.
  if (text.empty() || !text::isAsciiDigit(text.front()) || error != std::errc{} ||
      end != text.data() + text.size() || port < 1 || port > 65535) {
    return std::nullopt;
  }
  return port;
}

} // namespace

std::optional<BrokerUrl> parseBrokerUrl(std::string_view url) {
  BrokerUrl broker{};
  if (url.starts_with("mqtt://")) {
    broker = {false, {}, 1883};
    url.remove_prefix(7);
  } else if (url.starts_with("mqtts://")) {
    broker = {true, {}, 8883};
    url.remove_prefix(8);
  } else {
    return std::nullopt;
  }
  std::string_view host;
  std::string_view rest;
  if (url.starts_with('[')) {
    const std::size_t close = url.find(']');
    if (close == std::string_view::npos) {
      return std::nullopt;
    }
    host = url.substr(1, close - 1);
    rest = url.substr(close + 1);
    if (host.empty() || !std::ranges::all_of(host, [](char c) {
          return text::asciiHexValue(c) >= 0 || c == ':' || c == '.';
        })) {
      return std::nullopt;
    }
  } else {
    // The first colon ends the host, so an IPv6 address without brackets is refused: "::1" leaves
    // an empty host. `rest` keeps its colon, and "host:" is refused for its empty port instead of
    // getting the default.
    const std::size_t colon = url.find(':');
    host = url.substr(0, colon);
    rest = colon == std::string_view::npos ? std::string_view() : url.substr(colon);
    if (host.empty() || !std::ranges::all_of(host, hostCharacter)) {
      return std::nullopt;
    }
  }
  if (!rest.empty()) {
    if (rest.front() != ':') {
      return std::nullopt;
    }
    const auto port = portNumber(rest.substr(1));
    if (!port) {
      return std::nullopt;
    }
    broker.port = *port;
  }
  broker.host = std::string(host);
  return broker;
}

bool mayCarryUserInfo(std::string_view url) {
  // A broker's URL has no path or query, so any '@' is the end of user info.
  return url.find('@') != std::string_view::npos;
}

} // namespace mqtt

/*
 * Checks the text of a module's address, port, timeout and body size limit, and turns each into
 * the value the rest of the program uses. Each public function takes one KeyValue and either
 * returns a result or ends in refuse() or fail(); the code counts on those two not returning,
 * since it goes on to use the parsed value. An address is tried as a host name, then as an IPv6
 * address, and only when both fail is it examined again to choose the most helpful error.
 */
#include "module-config/module_address.h"

#include "module-config/duration_text.h"
#include "module-config/size_text.h"
#include "text/ascii_text.h"

#include <algorithm>
#include <arpa/inet.h>
#include <charconv>
#include <optional>

namespace module_config {
namespace {

constexpr std::chrono::milliseconds kLongestTimeout{10 * 60 * 1000};

bool labelCharacter(char c) {
  return text::isAsciiLetter(c) || text::isAsciiDigit(c) || c == '-' || c == '_';
}

bool allDigits(std::string_view text) {
  // The emptiness test is needed because all_of is true for an empty range: without it "host:"
  // would count as an address with a port.
  return !text.empty() && std::all_of(text.begin(), text.end(), text::isAsciiDigit);
}

bool ipv4Address(std::string_view text) {
  in_addr address{};
  // inet_pton wants a terminated string and the view may be a slice of a longer text, hence the
  // copy. Only 1 means a valid address.
  return ::inet_pton(AF_INET, std::string(text).c_str(), &address) == 1;
}

bool ipv6Address(std::string_view text) {
  in6_addr address{};
  return ::inet_pton(AF_INET6, std::string(text).c_str(), &address) == 1;
}

// Labels of letters, digits, '-' and '_' between dots (one dot may end it), each 1 to 63 bytes
// and not beginning or ending with '-', 253 bytes at most. A last label of digits alone is
// taken as a mistyped IPv4 address, as a resolver would take "10.1" or "167772161".
bool hostName(std::string_view text) {
  if (text.ends_with('.')) {
    // Shortens the local view alone, so urlHost still returns the name with its final dot. A lone
    // "." becomes empty and is refused.
    text.remove_suffix(1);
  }
  if (text.empty() || text.size() > 253) {
    return false;
  }
  std::string_view label;
  for (std::string_view rest = text; !rest.empty();) {
    const auto dot = rest.find('.');
    label = rest.substr(0, dot);
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-' ||
        !std::all_of(label.begin(), label.end(), labelCharacter)) {
      return false;
    }
    rest = dot == std::string_view::npos ? std::string_view() : rest.substr(dot + 1);
  }
  return !allDigits(label) || ipv4Address(text);
}

// "HOST:PORT" or "[IPV6]:PORT" with a port of digits.
std::optional<std::string_view> portGiven(std::string_view text) {
  // The last colon is the one before a port: "[::1]:9696" splits into "[::1]" and "9696".
  const auto colon = text.rfind(':');
  if (colon == std::string_view::npos || !allDigits(text.substr(colon + 1))) {
    return std::nullopt;
  }
  const std::string_view host = text.substr(0, colon);
  const bool bracketed = host.size() > 2 && host.front() == '[' && host.back() == ']';
  if (bracketed ? !ipv6Address(host.substr(1, host.size() - 2)) : !hostName(host)) {
    return std::nullopt;
  }
  return text.substr(colon + 1);
}

} // namespace

std::string urlHost(const KeyValue &address) {
  const std::string &text = address.text();
  if (hostName(text)) {
    return text;
  }
  const bool bracketed = text.size() > 2 && text.front() == '[' && text.back() == ']';
  // The view is made before substr, because substr on the string itself would return a temporary
  // that the view would outlive.
  const std::string_view inside =
      bracketed ? std::string_view(text).substr(1, text.size() - 2) : std::string_view(text);
  if (ipv6Address(inside)) {
    std::string host = "[";
    host += inside;
    host += ']';
    return host;
  }
  if (const auto port = portGiven(text)) {
    address.fail(inQuotes(text) +
                 " holds a port: give the address alone, and port: " + std::string(*port));
  }
  if (text.find(':') != std::string::npos) {
    address.fail(inQuotes(text) +
                 " is not a host name or an IP address (a port goes in port:, apart)");
  }
  address.refuse();
}

std::string portNumber(const KeyValue &port) {
  const std::string_view text = port.text();
  unsigned number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  // Each test catches something else: "80x" stops before the end, a number too large for unsigned
  // sets the error, and 65536 parses but is out of range.
  if (!text::isAsciiDigit(text.front()) || error != std::errc{} ||
      end != text.data() + text.size() || number == 0 || number > 65535) {
    port.refuse();
  }
  // Written from the number rather than copied, so "0080" comes out as "80".
  return std::to_string(number);
}

std::chrono::milliseconds moduleTimeout(const KeyValue &timeout) {
  const auto duration = durationFromText(timeout.text());
  // Exactly 10 minutes (600000 ms) is still accepted; zero is not.
  if (!duration || *duration <= std::chrono::milliseconds::zero() || *duration > kLongestTimeout) {
    timeout.refuse();
  }
  return *duration;
}

std::optional<std::uint64_t> bodySizeLimit(const KeyValue &limit) {
  const auto size = sizeFromText(limit.text());
  if (!size) {
    limit.refuse();
  }
  // Nothing from sizeFromText means unreadable text, but nothing from this function means no
  // limit, so zero is translated only after the refusal above.
  if (*size == 0) {
    return std::nullopt;
  }
  return size;
}

} // namespace module_config

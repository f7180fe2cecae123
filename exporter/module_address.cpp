/*
 * Turns a module's configured address, port and timeout into checked values. A function that does
 * not accept its KeyValue's text calls refuse() on it, and the lines after such a call count on
 * refuse() not returning.
 */
#include "exporter/module_address.h"

#include "device/ascii_text.h"
#include "exporter/duration_text.h"

#include <charconv>

namespace module_config {
namespace {

constexpr std::chrono::milliseconds kLongestTimeout{10 * 60 * 1000};

bool hostCharacter(char c) {
  return device::isAsciiLetter(c) || device::isAsciiDigit(c) || c == '.' || c == '-' || c == '_' ||
         c == ':';
}

} // namespace

std::string urlHost(const KeyValue &address) {
  const std::string_view text = address.text();
  // Brackets come off before the check and go back only round a host with a colon: fe80::1 and
  // [fe80::1] both give [fe80::1], while [plc] gives plc.
  const bool bracketed = text.size() > 2 && text.front() == '[' && text.back() == ']';
  const std::string_view host = bracketed ? text.substr(1, text.size() - 2) : text;
  bool colon = false;
  for (const char c : host) {
    if (!hostCharacter(c)) {
      address.refuse();
    }
    colon = colon || c == ':';
  }
  if (!colon) {
    return std::string(host);
  }
  std::string bracketedHost = "[";
  bracketedHost += host;
  bracketedHost += ']';
  return bracketedHost;
}

std::string portNumber(const KeyValue &port) {
  const std::string_view text = port.text();
  unsigned number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (!device::isAsciiDigit(text.front()) || error != std::errc{} ||
      end != text.data() + text.size() || number == 0 || number > 65535) {
    port.refuse();
  }
  // Written from the number, not the text, so 0080 comes out as 80.
  return std::to_string(number);
}

std::chrono::milliseconds moduleTimeout(const KeyValue &timeout) {
  const auto duration = durationFromText(timeout.text());
  // The test for no duration must come first, as the comparisons dereference it.
  if (!duration || *duration <= std::chrono::milliseconds::zero() || *duration > kLongestTimeout) {
    timeout.refuse();
  }
  return *duration;
}

} // namespace module_config

/*
 * Builds scripts that send a short head as it stands and stream a repeated pattern after it.
 */
#include "oversized_replies.h"

#include <cstdint>

namespace testsupport {
namespace {

constexpr std::uint64_t kMiB = 1024 * 1024;
const std::string kHead = "HTTP/1.0 200 OK\r\n";

} // namespace

std::vector<Step> endlessHeaderLineScript() {
  return {send(kHead + "X-Padding: "), stream("x", 512 * kMiB)};
}

std::vector<Step> hugeBodyScript() {
  // No Content-Length is sent, so only the close ends this body.
  return {send(kHead + "\r\n"), stream("Input 1 Temp: 21.5 C\n", 1024 * kMiB)};
}

} // namespace testsupport

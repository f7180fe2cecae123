#pragma once

#include "device/request_url.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace testsupport {

// The status request URL of a loopback server on `port`, as the programs make it.
inline std::string statusUrl(std::uint16_t port, std::string_view password = "secret",
                             std::string_view address = "127.0.0.1") {
  return device::requestUrl(address, std::to_string(port), password);
}

} // namespace testsupport

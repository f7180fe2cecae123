#pragma once

#include <optional>
#include <string>

namespace bench {

// libcurl doing the status GET: a new easy handle per call, HTTP/1.0, no proxy, the same user
// agent, the body written into memory. Empty when the transfer failed.
std::optional<std::string> curlGet(const std::string &url);

} // namespace bench

#pragma once

#include <string_view>

namespace testsupport {

// The status text of a failed exchange, as both programs show it.
inline constexpr std::string_view kConnectionErrorText =
    "Error connecting to server. Check IP/Port/Password fields again! (Administrator could be "
    "logged in.)";

} // namespace testsupport

#pragma once

#include <string>
#include <string_view>

namespace device {

// The status request URL for the address, port and password texts (the window's three edit
// boxes, the reader's arguments), taken exactly as typed:
// nothing is trimmed, checked or escaped, and an empty text adds nothing.
std::string requestUrl(std::string_view address, std::string_view port, std::string_view password);

} // namespace device

#pragma once

#include <string>
#include <string_view>

namespace device {

// The module's status request URL for the address, port and password texts, taken exactly as
// the operator gave them: nothing is trimmed, checked or escaped, and an empty text adds nothing.
std::string requestUrl(std::string_view address, std::string_view port, std::string_view password);

} // namespace device

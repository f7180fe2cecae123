#pragma once

#include <string>
#include <string_view>

namespace monitor {

// The status request URL for the texts of the three edit boxes, taken exactly as typed:
// nothing is trimmed, checked or escaped, and an empty text adds nothing.
std::string requestUrl(std::string_view address, std::string_view port, std::string_view password);

} // namespace monitor

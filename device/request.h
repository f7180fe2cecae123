#pragma once

#include "device/url_parts.h"

#include <string>
#include <string_view>

namespace device {

// The exact bytes of the status request: request line, headers in their fixed order, empty line.
std::string composeRequest(const UrlParts &parts);

// False when the target holds a CR or LF: it would end the request line early and slip lines of
// its own into the request.
bool fitsRequestLine(const UrlParts &parts);

// Standard Base64 with "=" padding.
std::string base64Encode(std::string_view bytes);

} // namespace device

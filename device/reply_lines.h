#pragma once

#include "device/status_exchange.h"

#include <string_view>

namespace device {

// Cuts a body at every CR LF, lone CR and lone LF (so LF CR is two breaks). A last line without
// a break is kept; a break at the very end adds no empty line; an empty body gives no lines.
ReplyLines bodyLines(std::string_view body);

} // namespace device

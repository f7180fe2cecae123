#pragma once

#include "device/reply_lines.h"

#include <chrono>
#include <string>

namespace device {

// How long each single wait for incoming data may last.
inline constexpr std::chrono::milliseconds kDataWait{90000};

// One HTTP/1.0 GET of `url` over a new TCP connection. True when a complete reply came back,
// whatever its HTTP status: `lines` is then cleared and filled with the body's lines. False when
// the module was unreachable or the transfer failed or stalled: `lines` is left as it was.
// Network conditions never throw; only std::bad_alloc escapes, after the socket is released.
bool getStatusDocument(const std::string &url, ReplyLines &lines,
                       std::chrono::milliseconds dataWait = kDataWait);

} // namespace device

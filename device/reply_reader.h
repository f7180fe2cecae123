#pragma once

#include "device/byte_source.h"
#include "device/reply_lines.h"

#include <optional>

namespace device {

// Judges one reply as it arrives: status line (100 repeats it; a reply may also come without
// one), headers, then a body delimited by length, by chunks or by the end of the connection.
// Gives the body's lines, split as it arrived, when the reply is complete; nothing when the
// transfer failed or stalled.
std::optional<ReplyLines> readReplyLines(ByteSource &source);

} // namespace device

#pragma once

#include <cstdint>
#include <optional>

namespace device {

// How much of a reply an exchange takes in before it gives up, as on a failed read: bytes of the
// head's lines (status lines and headers, without their line breaks; each chunk-size line on its
// own) and of the body. None: no limit, as the window and qx40-read have it.
struct ReplyLimits {
  std::optional<std::uint64_t> head = std::nullopt;
  std::optional<std::uint64_t> body = std::nullopt;
};

// Which limit a reply went past, for the log of a program that set them.
enum class PassedLimit { none, head, body };

} // namespace device

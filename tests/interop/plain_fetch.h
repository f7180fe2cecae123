#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace interop {

struct PlainReply {
  std::string head; // status line and headers, up to the empty line
  std::string body; // the bytes after the empty line, as sent
};

// A second opinion on what a server answers: a bare HTTP/1.0 GET without keep-alive, read
// until the server closes. Throws std::runtime_error on a connection failure or a long silence.
PlainReply plainFetch(std::uint16_t port, std::string_view target);

} // namespace interop

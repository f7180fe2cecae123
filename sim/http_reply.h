#pragma once

#include "sim/reply_style.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace sim {

struct Page {
  int status;
  std::string_view reason;
  std::string_view contentType;
  std::string body;
};

struct ComposedReply {
  std::string bytes;    // exactly what goes on the wire
  std::size_t headSize; // status line and headers, up to and including the empty line
};

// Frames the page as the style says: status line and headers or none, its line ends, and a
// body delimited by Content-Length, by chunks or by the close of the connection.
ComposedReply composeReply(const Page &page, const ReplyStyle &style);

} // namespace sim

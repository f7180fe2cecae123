#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

// A complete "HTTP/1.0 200 OK" reply with a Content-Length for this body.
std::string httpReply(std::string_view body, std::string_view status = "200 OK");

// The last chunk and the empty trailer that end every reply of chunkedReply.
inline constexpr std::string_view kLastChunk = "0\r\n\r\n";

// An "HTTP/1.1 200 OK" reply with `headers` (each ending in CR LF, one of them naming the
// chunked coding) and `body` in chunks cut at `cuts` (ascending offsets inside the body), each
// size in lowercase hex, then kLastChunk.
std::string chunkedReply(std::string_view body, const std::vector<std::size_t> &cuts,
                         std::string_view headers = "Transfer-Encoding: chunked\r\n");

} // namespace testsupport

/*
 * Fetches one target over a fresh loopback connection and splits the raw reply at its first empty
 * line into head and body.
 */
#include "plain_fetch.h"

#include "loopback_connection.h"

#include <chrono>
#include <stdexcept>

namespace interop {

PlainReply plainFetch(std::uint16_t port, std::string_view target) {
  testsupport::LoopbackConnection connection(port);
  connection.send("GET " + std::string(target) +
                  " HTTP/1.0\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n");
  const auto reply = connection.receiveUntilClose(std::chrono::seconds(10));
  if (!reply.closedByPeer) {
    throw std::runtime_error("plain fetch: the server neither sent nor closed");
  }
  const auto end = reply.bytes.find("\r\n\r\n");
  if (end == std::string::npos) {
    throw std::runtime_error("plain fetch: no end of headers in '" + reply.bytes + "'");
  }
  // Steps over the four separator bytes: in "HTTP/1.0 200 OK\r\n\r\nhi" `end` is 15 and the body
  // starts at 19.
  return {reply.bytes.substr(0, end), reply.bytes.substr(end + 4)};
}

} // namespace interop

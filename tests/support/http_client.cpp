/*
 * Sends one request over a fresh loopback connection, gathers the bytes until the server closes,
 * and splits them at the first empty line into head and body. The status is read from fixed
 * positions in the head, and header lookups scan that same text again on each call.
 */
#include "http_client.h"

#include "loopback_connection.h"
#include "text/ascii_text.h"
#include "waits.h"

#include <charconv>
#include <stdexcept>

namespace testsupport {

std::string HttpReply::header(std::string_view name) const {
  std::string_view rest = head;
  while (!rest.empty()) {
    const std::size_t end = rest.find("\r\n");
    // `end` is npos on the last line, since the head is stored without its final CR LF; substr
    // then takes all that is left.
    const std::string_view line = rest.substr(0, end);
    const std::size_t colon = line.find(':');
    // The first match wins. A status line such as "HTTP/1.1 200 OK" has no colon and is passed
    // over.
    if (colon != std::string_view::npos && text::equalsIgnoringCase(line.substr(0, colon), name)) {
      std::string_view value = line.substr(colon + 1);
      while (value.starts_with(' ')) {
        value.remove_prefix(1);
      }
      return std::string(value);
    }
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 2);
  }
  return {};
}

HttpReply httpRequest(unsigned short port, std::string_view method, std::string_view target,
                      const std::vector<std::string> &extraHeaders, std::string_view version) {
  LoopbackConnection connection(port);
  std::string request = std::string(method) + " " + std::string(target) + " " +
                        std::string(version) + "\r\nHost: 127.0.0.1:" + std::to_string(port) +
                        "\r\nConnection: close\r\n";
  for (const std::string &header : extraHeaders) {
    request += header + "\r\n";
  }
  request += "\r\n";
  connection.send(request);
  const auto received = connection.receiveUntilClose(kLongWait);
  // Without the close there is no telling whether the body is whole, so a partial reply is never
  // returned.
  if (!received.closedByPeer) {
    throw std::runtime_error("127.0.0.1:" + std::to_string(port) +
                             " went silent, the connection open");
  }
  const std::string &bytes = received.bytes;

  HttpReply reply;
  const std::size_t headEnd = bytes.find("\r\n\r\n");
  // With no empty line, npos makes everything received the head, and the body stays empty.
  reply.head = bytes.substr(0, headEnd);
  reply.body = headEnd == std::string::npos ? std::string() : bytes.substr(headEnd + 4);
  // "HTTP/1.x NNN", whichever version the server answers in.
  if (reply.head.starts_with("HTTP/1.") && reply.head.size() >= 12 && reply.head[8] == ' ') {
    // "HTTP/1.1 404 Not Found" has its code at offsets 9 to 11, giving 404; without a digit at
    // offset 9 from_chars leaves the status at 0.
    std::from_chars(reply.head.data() + 9, reply.head.data() + 12, reply.status);
  }
  return reply;
}

} // namespace testsupport

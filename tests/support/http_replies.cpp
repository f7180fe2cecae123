/*
 * Builds whole HTTP replies as strings, one framed by a Content-Length and one by chunks whose
 * borders the caller picks.
 */
#include "http_replies.h"

#include <charconv>

namespace testsupport {

std::string httpReply(std::string_view body, std::string_view status) {
  std::string reply = "HTTP/1.0 ";
  reply.append(status);
  reply.append("\r\nContent-Type: text/xml\r\nContent-Length: ");
  reply.append(std::to_string(body.size()));
  reply.append("\r\n\r\n");
  reply.append(body);
  return reply;
}

std::string chunkedReply(std::string_view body, const std::vector<std::size_t> &cuts,
                         std::string_view headers) {
  std::string reply = "HTTP/1.1 200 OK\r\n";
  reply.append(headers);
  reply.append("\r\n");
  std::size_t start = 0;
  // Adds the bytes from start up to end and moves start on: a body of 30 bytes with the one cut 4
  // gives chunks sized 4 and 1a.
  auto addChunk = [&](std::size_t end) {
    char size[20];
    reply.append(size, std::to_chars(size, size + sizeof size, end - start, 16).ptr);
    reply.append("\r\n");
    reply.append(body.substr(start, end - start));
    reply.append("\r\n");
    start = end;
  };
  for (const std::size_t cut : cuts) {
    addChunk(cut);
  }
  // Skipped when nothing is left, as a chunk of size 0 would already end the reply.
  if (start < body.size()) {
    addChunk(body.size());
  }
  reply.append(kLastChunk);
  return reply;
}

} // namespace testsupport

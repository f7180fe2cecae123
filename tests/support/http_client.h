#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

struct HttpReply {
  int status = 0;   // 0 when no status line came
  std::string head; // status line and headers, up to the empty line
  std::string body; // the bytes after the empty line, as sent

  // The value of the header `name` (matched without regard to case), or empty.
  std::string header(std::string_view name) const;
};

// One request to 127.0.0.1:port with "Connection: close", read to the server's close. Over
// HTTP/1.0 no server may chunk the reply, so the body is the document as served. Throws
// std::runtime_error when the connection fails or the server goes silent without closing.
HttpReply httpRequest(unsigned short port, std::string_view method, std::string_view target,
                      const std::vector<std::string> &extraHeaders = {},
                      std::string_view version = "HTTP/1.1");

} // namespace testsupport

#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace exporter_test {

struct HttpReply {
  int status = 0; // 0 when no status line came
  std::string head;
  std::string body;

  // The value of the header `name` (matched without regard to case), or empty.
  std::string header(std::string_view name) const;
};

// One HTTP/1.1 request to 127.0.0.1:port with "Connection: close", read to the server's close.
HttpReply httpRequest(unsigned short port, std::string_view method, std::string_view target,
                      const std::vector<std::string> &extraHeaders = {});

} // namespace exporter_test

#pragma once

#include <string>
#include <string_view>

namespace device {

// A URL cut into what the request and the connection need. Nothing is trimmed or validated.
struct UrlParts {
  std::string user;   // percent-decoded; empty when the URL carries no user info
  std::string secret; // percent-decoded
  std::string host = "localhost";
  std::string port = "80"; // as text; may be empty or no port number at all
  std::string target = "/";
};

UrlParts splitUrl(std::string_view url);

// "%" and two hex digits become that byte; every other byte, a stray "%" included, stays.
std::string percentDecode(std::string_view text);

} // namespace device

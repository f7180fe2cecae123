/*
 * Builds the request text from a URL that is already split. composeRequest copies the target
 * unchanged, so fitsRequestLine has to be asked first.
 */
#include "device/request.h"

#include <algorithm>

namespace device {

std::string composeRequest(const UrlParts &parts) {
  // An IPv6 address can only have kept its colons by coming in brackets; it goes back in them.
  const bool ipv6 = parts.host.find(':') != std::string::npos;
  std::string request = "GET " + parts.target + " HTTP/1.0\r\n";
  request += "Host: ";
  request += ipv6 ? "[" + parts.host + "]" : parts.host;
  // The port is compared as text, and only the default is left out: host "::1" with port "8080"
  // gives "Host: [::1]:8080".
  if (parts.port != "80") {
    request += ":" + parts.port;
  }
  request += "\r\n";
  if (!parts.user.empty()) {
    request += "Authorization: Basic " + base64Encode(parts.user + ":" + parts.secret) + "\r\n";
  }
  request += "Keep-Alive: 300\r\n"
             "Connection: keep-alive\r\n"
             "User-Agent: Mozilla/4.0 (compatible; Synapse)\r\n"
             "\r\n";
  return request;
}

bool fitsRequestLine(const UrlParts &parts) {
  return parts.target.find_first_of("\r\n") == std::string::npos;
}

std::string base64Encode(std::string_view bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string encoded;
  encoded.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t count = std::min<std::size_t>(3, bytes.size() - i);
    unsigned group = 0;
    for (std::size_t k = 0; k < 3; ++k) {
      // Missing bytes count as zero bits, so a group is 24 bits wide even at the end of the input.
      group = group << 8 | (k < count ? static_cast<unsigned char>(bytes[i + k]) : 0u);
    }
    for (std::size_t k = 0; k < 4; ++k) {
      // A group of count bytes gives count + 1 characters, then padding: "M" (0x4D) becomes
      // 0x4D0000, whose first two sextets 19 and 16 give "TQ==".
      encoded.push_back(k <= count ? kAlphabet[group >> (18 - 6 * k) & 0x3F] : '=');
    }
  }
  return encoded;
}

} // namespace device

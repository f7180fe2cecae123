/*
 * Cuts a URL from left to right: the scheme is dropped, user info is taken off, and the first
 * slash parts the host and port from the target. Each step works on what the one before left, so
 * the order matters. Parts the URL lacks keep the defaults of UrlParts.
 */
#include "device/url_parts.h"

#include "text/ascii_text.h"

namespace device {
namespace {

void splitHostPart(std::string_view hostPart, UrlParts &parts) {
  // Brackets keep the colons of an IPv6 address out of the port search: "[::1]:8080" gives "::1"
  // and "8080". Without a closing bracket the rest is all host.
  if (hostPart.starts_with('[')) {
    const auto close = hostPart.find(']');
    parts.host = hostPart.substr(1, close == std::string_view::npos ? close : close - 1);
    if (close != std::string_view::npos && hostPart.substr(close + 1).starts_with(':')) {
      parts.port = hostPart.substr(close + 2);
    }
  } else if (const auto colon = hostPart.find(':'); colon != std::string_view::npos) {
    parts.host = hostPart.substr(0, colon);
    parts.port = hostPart.substr(colon + 1);
  } else {
    parts.host = hostPart;
  }
  if (parts.host.empty()) {
    parts.host = "localhost";
  }
}

} // namespace

UrlParts splitUrl(std::string_view url) {
  UrlParts parts;
  std::string_view rest = url;
  if (const auto scheme = rest.find("://"); scheme != std::string_view::npos) {
    rest.remove_prefix(scheme + 3);
  }

  const auto at = rest.find('@');
  // An "@" after the first slash belongs to the target, as in "h/a@b".
  if (at != std::string_view::npos && at < rest.find('/')) {
    const std::string_view userInfo = rest.substr(0, at);
    const auto colon = userInfo.find(':');
    // Decoded only after the cut at the colon, so a "%3A" in the user does not end it.
    parts.user = percentDecode(userInfo.substr(0, colon));
    if (colon != std::string_view::npos) {
      parts.secret = percentDecode(userInfo.substr(colon + 1));
    }
    rest.remove_prefix(at + 1);
  }

  const auto slash = rest.find('/');
  if (slash != std::string_view::npos) {
    parts.target = rest.substr(slash);
  }
  splitHostPart(rest.substr(0, slash), parts);
  return parts;
}

std::string percentDecode(std::string_view text) {
  std::string decoded;
  decoded.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both digits must lie inside the text, so a final "%4" stays as it is.
    if (text[i] == '%' && i + 2 < text.size() && text::asciiHexValue(text[i + 1]) >= 0 &&
        text::asciiHexValue(text[i + 2]) >= 0) {
      decoded.push_back(static_cast<char>(text::asciiHexValue(text[i + 1]) * 16 +
                                          text::asciiHexValue(text[i + 2])));
      i += 2;
    } else {
      decoded.push_back(text[i]);
    }
  }
  return decoded;
}

} // namespace device

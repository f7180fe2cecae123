#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace mqtt {

struct BrokerUrl {
  bool tls;
  std::string host; // as the resolver takes it: an IPv6 address without its brackets
  int port;
};

// mqtt://HOST[:PORT] (port 1883 by default) or mqtts://HOST[:PORT] (8883), HOST a name, an IPv4
// address or a bracketed IPv6 one; nothing for any other text, or one with a path or user info.
std::optional<BrokerUrl> parseBrokerUrl(std::string_view url);

// Whether the text may hold a user name or password ("user:secret@host"): such a text is refused
// without being repeated anywhere.
bool mayCarryUserInfo(std::string_view url);

} // namespace mqtt

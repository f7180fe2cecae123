#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace mqtt {

// The client id when the configuration gives none: the host's name and, for a prefix other than
// the default (which keeps the id of earlier releases), the prefix, so that two bridges of one
// host, each with a site of its own, do not take each other's session.
std::string defaultClientId(std::string_view hostName, std::string_view topicPrefix);

// Tells when the broker ends session after session soon after it began: what a broker does when
// another client connects with the same client id.
class TakeoverWatch {
public:
  static constexpr std::chrono::seconds kShortSession{10};
  static constexpr int kShortSessionsToSay = 2;

  // A session that ran `length` was lost. The line to log when such losses now say that another
  // client probably uses the id (once per run of them).
  std::optional<std::string> lost(std::chrono::steady_clock::duration length,
                                  const std::string &clientId);
  // Whether the last lost session was short: the reconnect then keeps backing off.
  bool lastWasShort() const { return shortInARow_ > 0; }

private:
  int shortInARow_ = 0;
};

} // namespace mqtt

/*
 * Derives a client id from the host name and topic prefix, and counts sessions lost early to
 * notice two clients sharing one id.
 */
#include "mqtt/client_id.h"

#include <algorithm>

namespace mqtt {

std::string defaultClientId(std::string_view hostName, std::string_view topicPrefix) {
  std::string id = "qx40-mqtt-" + std::string(hostName);
  if (topicPrefix != "qx40") {
    std::string site(topicPrefix);
    std::ranges::replace(site, '/', '-');
    id += "-" + site;
  }
  return id;
}

std::optional<std::string> TakeoverWatch::lost(std::chrono::steady_clock::duration length,
                                               const std::string &clientId) {
  if (length >= kShortSession) {
    shortInARow_ = 0;
    return std::nullopt;
  }
  // Equality keeps it to one line per run: losses after 3 s, 4 s and 5 s report at the second
  // only, and a session of 10 s or more starts the count anew.
  if (++shortInARow_ != kShortSessionsToSay) {
    return std::nullopt;
  }
  return "the broker ended " + std::to_string(shortInARow_) +
         " sessions in a row soon after they began: another client probably uses the same "
         "client_id '" +
         clientId + "'";
}

} // namespace mqtt

/*
 * Checks names for use in MQTT topics and puts together the topic strings of one bridge. The
 * builders join their parts as given, so names must have been checked beforehand. The start of the
 * node ids is worked out once, in the constructor, and discoveryConfig picks it up through node.
 */
#include "mqtt/topic_names.h"

#include "text/ascii_text.h"

#include <algorithm>

namespace mqtt {

inline constexpr std::size_t kLongestLevel = 64;

bool isSafeTopicLevel(std::string_view name) {
  return !name.empty() && name.size() <= kLongestLevel && std::ranges::all_of(name, [](char c) {
    return text::isAsciiLetter(c) || text::isAsciiDigit(c) || c == '_' || c == '-';
  });
}

bool isSafeTopicPath(std::string_view path) {
  for (;;) {
    const std::size_t slash = path.find('/');
    // Without a further slash this takes the whole rest, so the last level is checked too. "a//b",
    // "/a" and "a/" each yield an empty level and fail.
    if (!isSafeTopicLevel(path.substr(0, slash))) {
      return false;
    }
    if (slash == std::string_view::npos) {
      return true;
    }
    path.remove_prefix(slash + 1);
  }
}

BridgeTopics::BridgeTopics(std::string topicPrefix, std::string discoveryPrefix)
    : prefix_(std::move(topicPrefix)), discovery_(std::move(discoveryPrefix)), nodeStart_("qx40_") {
  // Reads the member because topicPrefix has been moved from. Prefix "site/a" gives
  // "qx40_site_a_", while the default leaves "qx40_".
  if (prefix_ != kDefaultTopicPrefix) {
    for (const char c : prefix_) {
      nodeStart_ += c == '/' ? '_' : c;
    }
    nodeStart_ += '_';
  }
}

std::string BridgeTopics::moduleAvailability(std::string_view module) const {
  return prefix_ + "/" + std::string(module) + "/availability";
}

std::string BridgeTopics::moduleState(std::string_view module) const {
  return prefix_ + "/" + std::string(module) + "/state";
}

std::string BridgeTopics::moduleDiagnostics(std::string_view module) const {
  return prefix_ + "/" + std::string(module) + "/diagnostics";
}

std::string BridgeTopics::discoveryConfig(std::string_view component, std::string_view module,
                                          std::string_view object) const {
  std::string topic = discovery_;
  topic += '/';
  topic += component;
  topic += '/';
  topic += node(module);
  topic += '/';
  topic += object;
  topic += "/config";
  return topic;
}

} // namespace mqtt

#pragma once

#include <string>
#include <string_view>

namespace mqtt {

// A name that can stand as one topic level, and in a unique id, unchanged: 1 to 64 bytes of
// letters, digits, '_' and '-'. Nothing a broker treats specially ('/', '+', '#') gets through.
bool isSafeTopicLevel(std::string_view name);

// One or more safe levels joined by '/'.
bool isSafeTopicPath(std::string_view path);

// The topics of one bridge, all below its prefix; module names are safe levels.
class BridgeTopics {
public:
  BridgeTopics(std::string topicPrefix, std::string discoveryPrefix)
      : prefix_(std::move(topicPrefix)), discovery_(std::move(discoveryPrefix)) {}

  std::string bridgeAvailability() const { return prefix_ + "/bridge/availability"; }
  std::string moduleAvailability(std::string_view module) const;
  std::string moduleState(std::string_view module) const;
  // Where the hub announces that it (re)started.
  std::string hubStatus() const { return discovery_ + "/status"; }
  // <discovery prefix>/<component>/qx40_<module>/<object>/config
  std::string discoveryConfig(std::string_view component, std::string_view module,
                              std::string_view object) const;

private:
  std::string prefix_;
  std::string discovery_;
};

} // namespace mqtt

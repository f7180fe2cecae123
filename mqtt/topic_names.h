#pragma once

#include <string>
#include <string_view>

namespace mqtt {

// A name that can stand as one topic level, and in a unique id, unchanged: 1 to 64 bytes of
// letters, digits, '_' and '-'. Nothing a broker treats specially ('/', '+', '#') gets through.
bool isSafeTopicLevel(std::string_view name);

// One or more safe levels joined by '/'.
bool isSafeTopicPath(std::string_view path);

inline constexpr std::string_view kDefaultTopicPrefix = "qx40";

// The topics of one bridge, all below its prefix; module names are safe levels.
class BridgeTopics {
public:
  BridgeTopics(std::string topicPrefix, std::string discoveryPrefix);

  const std::string &prefix() const { return prefix_; }
  std::string bridgeAvailability() const { return prefix_ + "/bridge/availability"; }
  // The retained list of the modules the bridge announced, read back at each connection.
  std::string bridgeIndex() const { return prefix_ + "/bridge/modules"; }
  std::string moduleAvailability(std::string_view module) const;
  std::string moduleState(std::string_view module) const;
  std::string moduleDiagnostics(std::string_view module) const;
  // Where the hub announces that it (re)started.
  std::string hubStatus() const { return discovery_ + "/status"; }
  // The hub's id of a module's device, and the start of its entities' ids: qx40_<module>, or
  // with a prefix other than the default qx40_<prefix>_<module> ('/' as '_'), so that two
  // sites' modules of one name stay apart. The bridge's own device is module "bridge".
  std::string node(std::string_view module) const { return nodeStart_ + std::string(module); }
  // <discovery prefix>/<component>/<node>/<object>/config
  std::string discoveryConfig(std::string_view component, std::string_view module,
                              std::string_view object) const;

private:
  std::string prefix_;
  std::string discovery_;
  std::string nodeStart_;
};

} // namespace mqtt

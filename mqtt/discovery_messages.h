#pragma once

#include "mqtt/bridge_config.h"
#include "mqtt/topic_names.h"
#include "readings/reading_extraction.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace mqtt {

// What a module's entities take from its readings: each input's name and each analog input's
// measure, as the hub shows them (hubText), in readInputs order. Empty before the module first
// answered: every entity then has its fallback name ("Digital input 3"). The configurations
// change only with them.
struct EntityLabels {
  std::vector<std::string> names;
  std::vector<std::string> measures;
  friend bool operator==(const EntityLabels &, const EntityLabels &) = default;
};

EntityLabels entityLabels(std::span<const readings::InputReading> inputs);

// What the device of a module says beside its hub settings.
struct DeviceFacts {
  std::string_view version;     // the bridge's
  std::string configurationUrl; // the module's own web page
};

// The module's web page, with no password in it.
std::string moduleWebPage(const module_config::ModuleConfig &link);

struct RetainedMessage {
  std::string topic;
  std::string payload;
};

// Home Assistant's discovery configurations of one module's 51 entities, each a retained JSON
// document: a binary sensor and a counter per digital input, a sensor per analog and
// temperature input, and three diagnostic sensors (the last successful read, the last outcome,
// the read's duration); one shared device below the bridge's, the module's state topic. The
// inputs' entities are available while both the bridge and the module are; the diagnostic ones
// while the bridge is.
std::vector<RetainedMessage> discoveryMessages(const BridgeTopics &topics, std::string_view module,
                                               const EntityLabels &labels, const HubSettings &hub,
                                               const DeviceFacts &facts);

// The topics of those configurations, the same whatever the readings and settings.
std::vector<std::string> discoveryTopics(const BridgeTopics &topics, std::string_view module);

// The bridge's own device, with one connectivity sensor of its session with the broker.
RetainedMessage bridgeDiscovery(const BridgeTopics &topics, std::string_view version);

} // namespace mqtt

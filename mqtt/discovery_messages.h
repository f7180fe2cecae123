#pragma once

#include "mqtt/topic_names.h"
#include "readings/reading_extraction.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace mqtt {

// What a module's entities take from its readings: each input's name, repaired to UTF-8, in
// readInputs order, and each analog input's measure. The configurations change only with them.
struct EntityLabels {
  std::vector<std::string> names;
  std::vector<std::string> measures;
  friend bool operator==(const EntityLabels &, const EntityLabels &) = default;
};

EntityLabels entityLabels(std::span<const readings::InputReading> inputs);

struct RetainedMessage {
  std::string topic;
  std::string payload;
};

// Home Assistant's discovery configurations of one module's 48 entities, each a retained JSON
// document: a binary sensor and a counter per digital input, a sensor per analog and
// temperature input, one shared device, both availability topics, the module's state topic.
std::vector<RetainedMessage> discoveryMessages(const BridgeTopics &topics, std::string_view module,
                                               const EntityLabels &labels,
                                               std::string_view version);

// The topics of those configurations, the same whatever the readings.
std::vector<std::string> discoveryTopics(const BridgeTopics &topics, std::string_view module);

} // namespace mqtt

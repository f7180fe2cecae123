/*
 * Helpers that the bridge's tests use to wait for messages and to configure the bridge. The
 * conditions count matches in the list they are handed and keep nothing between calls, so they can
 * be evaluated again on a longer list.
 */
#include "site_fixture.h"

namespace mqtt_test {

std::vector<ReceivedMessage> configurations(const std::vector<ReceivedMessage> &messages,
                                            std::string_view module) {
  std::vector<ReceivedMessage> result;
  for (const ReceivedMessage &message : messages) {
    // The module is matched as the start of the node's name, so "m1" also takes in m10, and an
    // empty one takes every node, the bridge included. Empty payloads are left out because in MQTT
    // they delete a retained message.
    if (message.topic.starts_with("homeassistant/") && message.topic.ends_with("/config") &&
        message.topic.find("/qx40_" + std::string(module)) != std::string::npos &&
        !message.payload.empty()) {
      result.push_back(message);
    }
  }
  return result;
}

TopicWatcher::Condition atLeast(std::size_t count, std::string topic, std::string payload) {
  // Captures by value, since the condition is used after the parameters are gone.
  return [=](const std::vector<ReceivedMessage> &messages) {
    std::size_t seen = 0;
    for (const ReceivedMessage &message : messages) {
      seen += message.topic == topic && (payload.empty() || message.payload == payload) ? 1 : 0;
    }
    return seen >= count;
  };
}

TopicWatcher::Condition configurationsAtLeast(std::size_t count, std::string module) {
  return [=](const std::vector<ReceivedMessage> &messages) {
    return configurations(messages, module).size() >= count;
  };
}

std::filesystem::path writeBridgeConfig(const testsupport::ScratchDir &dir, std::string_view file,
                                        const std::string &modules, unsigned short brokerPort,
                                        const std::string &mqttExtra) {
  // The pieces are joined as they are, so the modules text has to end with a line break or "mqtt:"
  // would land on its last line.
  return dir.write(std::string(file),
                   "modules:\n" + modules +
                       "mqtt:\n  broker: mqtt://127.0.0.1:" + std::to_string(brokerPort) +
                       "\n  keepalive: 5s\n  client_id: qx40-mqtt-test\n" + mqttExtra);
}

} // namespace mqtt_test

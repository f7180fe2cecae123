#include "mqtt/discovery_messages.h"

#include "mqtt/unit_device_class.h"
#include "readings/input_groups.h"
#include "text/utf8_repair.h"

#include <functional>
#include <nlohmann/json.hpp>

namespace mqtt {
namespace {

using Json = nlohmann::ordered_json;

// One entity of one input.
struct Entity {
  std::string_view component;
  std::string object;        // digital_1, digital_1_count, analog_1 ...
  std::string valuePath;     // digital[0].state ...
  std::string_view groupKey; // digital, analog, temperature
  int number;
  bool counter;
};

std::string groupWord(std::string_view groupKey) {
  return groupKey == "digital" ? "Digital" : groupKey == "analog" ? "Analog" : "Temperature";
}

// Every entity of a module, input by input in readInputs order; `index` counts inputs.
void forEachEntity(const std::function<void(const Entity &, std::size_t index)> &visit) {
  std::size_t index = 0;
  for (const readings::InputGroup &group : readings::inputGroups()) {
    for (int number = 1; number <= group.inputCount; ++number, ++index) {
      const std::string object = std::string(group.key) + "_" + std::to_string(number);
      const std::string at = std::string(group.key) + "[" + std::to_string(number - 1) + "].";
      if (group.key == "digital") {
        visit({"binary_sensor", object, at + "state", group.key, number, false}, index);
        visit({"sensor", object + "_count", at + "count", group.key, number, true}, index);
      } else {
        visit({"sensor", object, at + "value", group.key, number, false}, index);
      }
    }
  }
}

} // namespace

EntityLabels entityLabels(std::span<const readings::InputReading> inputs) {
  EntityLabels labels;
  for (const readings::InputReading &input : inputs) {
    labels.names.push_back(text::repairedUtf8(input.name));
    if (input.group->key == "analog") {
      labels.measures.push_back(text::repairedUtf8(input.values[1]));
    }
  }
  return labels;
}

std::vector<RetainedMessage> discoveryMessages(const BridgeTopics &topics, std::string_view module,
                                               const EntityLabels &labels,
                                               std::string_view version) {
  const std::string deviceId = "qx40_" + std::string(module);
  const Json device = {{"identifiers", Json::array({deviceId})},
                       {"name", std::string(module)},
                       {"manufacturer", "Orvane"},
                       {"model", "QX-40"}};
  const Json origin = {{"name", "qx40-mqtt"}, {"sw_version", std::string(version)}};
  const Json availability = Json::array({Json{{"topic", topics.bridgeAvailability()}},
                                         Json{{"topic", topics.moduleAvailability(module)}}});
  const std::string stateTopic = topics.moduleState(module);

  std::vector<RetainedMessage> messages;
  std::size_t analog = 0;
  forEachEntity([&](const Entity &entity, std::size_t index) {
    const std::string given = index < labels.names.size() ? labels.names[index] : std::string();
    std::string name = given.empty()
                           ? groupWord(entity.groupKey) + " input " + std::to_string(entity.number)
                           : given;
    Json config;
    config["name"] = entity.counter ? name + " count" : name;
    config["unique_id"] = deviceId + "_" + entity.object;
    config["state_topic"] = stateTopic;
    config["value_template"] = "{{ value_json." + entity.valuePath + " }}";
    if (entity.component == "binary_sensor") {
      config["payload_on"] = "1";
      config["payload_off"] = "0";
    } else if (entity.counter) {
      config["state_class"] = "total_increasing";
    } else if (entity.groupKey == "temperature") {
      config["device_class"] = "temperature";
      config["unit_of_measurement"] = "\xC2\xB0"
                                      "C";
      config["state_class"] = "measurement";
    } else {
      const std::string measure = analog < labels.measures.size() ? labels.measures[analog] : "";
      ++analog;
      if (const auto deviceClass = analogDeviceClass(measure)) {
        config["device_class"] = *deviceClass;
      }
      if (!measure.empty()) {
        config["unit_of_measurement"] = measure;
      }
      config["state_class"] = "measurement";
    }
    config["availability"] = availability;
    config["availability_mode"] = "all";
    config["device"] = device;
    config["origin"] = origin;
    messages.push_back(
        {topics.discoveryConfig(entity.component, module, entity.object), config.dump()});
  });
  return messages;
}

std::vector<std::string> discoveryTopics(const BridgeTopics &topics, std::string_view module) {
  std::vector<std::string> result;
  forEachEntity([&](const Entity &entity, std::size_t) {
    result.push_back(topics.discoveryConfig(entity.component, module, entity.object));
  });
  return result;
}

} // namespace mqtt

/*
 * Turns a module's inputs into Home Assistant discovery configs, one JSON document per entity, and
 * builds one more for the bridge's own connection. A single walk over the input groups decides
 * which entities exist and in what order; the messages and the bare topic list both come from it,
 * so they cover the same topics. Labels read from the module are matched to inputs by position,
 * and configured hub settings win over them. Nothing is published here: the caller gets topics
 * with their payloads.
 */
#include "mqtt/discovery_messages.h"

#include "mqtt/availability_judge.h"
#include "mqtt/device_classes.h"
#include "mqtt/hub_text.h"
#include "mqtt/unit_device_class.h"
#include "readings/input_groups.h"

#include <algorithm>
#include <array>
#include <functional>
#include <nlohmann/json.hpp>

namespace mqtt {
namespace {

using Json = nlohmann::ordered_json;

enum class Kind { state, counter, value, diagnostic };

// One entity of a module.
struct Entity {
  // Visitors receive a temporary Entity, so they must copy what they keep beyond the call.
  std::string_view component;
  std::string object;        // digital_1, digital_1_count, analog_1, last_read ...
  std::string input;         // its input's object, digital_1; empty for a diagnostic one
  std::string valuePath;     // digital[0].state ...
  std::string_view groupKey; // digital, analog, temperature
  int number;
  Kind kind;
};

std::string groupWord(std::string_view groupKey) {
  // Any key other than the first two becomes "Temperature", so a new group needs a branch here.
  return groupKey == "digital" ? "Digital" : groupKey == "analog" ? "Analog" : "Temperature";
}

// The diagnostic entities: object, name, value in the diagnostics document.
struct Diagnostic {
  std::string_view object, name, key;
};
constexpr std::array<Diagnostic, 3> kDiagnostics{{
    {"last_read", "Last successful read", "last_read"},
    {"last_outcome", "Last outcome", "outcome"},
    {"read_duration", "Read duration", "duration_ms"},
}};

// Every entity of a module, input by input in readInputs order, then the diagnostic ones;
// `index` counts inputs.
void forEachEntity(const std::function<void(const Entity &, std::size_t index)> &visit) {
  std::size_t index = 0;
  for (const readings::InputGroup &group : readings::inputGroups()) {
    for (int number = 1; number <= group.inputCount; ++number, ++index) {
      const std::string object = std::string(group.key) + "_" + std::to_string(number);
      // Objects count from 1 and JSON arrays from 0: digital input 3 is digital_3, with its state
      // at digital[2].state.
      const std::string at = std::string(group.key) + "[" + std::to_string(number - 1) + "].";
      if (group.key == "digital") {
        // A digital input is visited twice, for its state and its count, under one index, which
        // keeps the index in step with the names in EntityLabels.
        visit({"binary_sensor", object, object, at + "state", group.key, number, Kind::state},
              index);
        visit({"sensor", object + "_count", object, at + "count", group.key, number, Kind::counter},
              index);
      } else {
        visit({"sensor", object, object, at + "value", group.key, number, Kind::value}, index);
      }
    }
  }
  // These are visited with an index one past the last input, which must not be used to look up a
  // label.
  for (const Diagnostic &diagnostic : kDiagnostics) {
    visit({"sensor", std::string(diagnostic.object), "", std::string(diagnostic.key), "", 0,
           Kind::diagnostic},
          index);
  }
}

const InputHubSettings &inputSettings(const HubSettings &hub, const std::string &input) {
  // Static because a reference is returned: inputs without settings share this empty object, the
  // others refer into `hub`, which must outlive the use.
  static const InputHubSettings none;
  const auto at = hub.inputs.find(input);
  return at == hub.inputs.end() ? none : at->second;
}

Json origin(std::string_view version) {
  return {{"name", "qx40-mqtt"}, {"sw_version", std::string(version)}};
}

void describeDiagnostic(Json &config, std::string_view object) {
  if (object == "last_read") {
    config["device_class"] = "timestamp";
  } else if (object == "last_outcome") {
    config["device_class"] = "enum";
    Json options = Json::array();
    // Home Assistant accepts only listed options as states of an enum sensor, so the list is built
    // from the outcomes themselves.
    for (const device::CommandOutcome outcome : kAllOutcomes) {
      options.push_back(std::string(outcomeName(outcome)));
    }
    // The last branch takes every remaining object as a duration in ms; a new row in kDiagnostics
    // needs a branch of its own.
    config["options"] = options;
  } else {
    config["device_class"] = "duration";
    config["unit_of_measurement"] = "ms";
    config["state_class"] = "measurement";
  }
  config["entity_category"] = "diagnostic";
}

void describeAnalog(Json &config, const InputHubSettings &settings, const std::string &measure) {
  // A configured unit replaces the module's before the class is chosen: with measure "W" and a
  // configured "kW", "kW" is both looked up and announced. A configured class skips the lookup.
  const std::string unit = settings.unit.empty() ? measure : settings.unit;
  const std::optional<std::string_view> deviceClass =
      settings.deviceClass.empty() ? analogDeviceClass(unit)
                                   : std::optional<std::string_view>(settings.deviceClass);
  if (deviceClass) {
    config["device_class"] = *deviceClass;
  }
  if (!unit.empty()) {
    config["unit_of_measurement"] = unit;
  }
  config["state_class"] = analogStateClass(deviceClass);
}

} // namespace

EntityLabels entityLabels(std::span<const readings::InputReading> inputs) {
  EntityLabels labels;
  // `names` gets an entry per input, `measures` only one per analog input, so the two need
  // separate counters later. The readings must come in the order of forEachEntity, or labels land
  // on the wrong entities.
  for (const readings::InputReading &input : inputs) {
    labels.names.push_back(hubText(input.name));
    if (input.group->key == "analog") {
      // An analog reading must hold at least two values; the second is its measure.
      labels.measures.push_back(hubText(input.values[1]));
    }
  }
  return labels;
}

std::string moduleWebPage(const module_config::ModuleConfig &link) {
  return "http://" + link.address + ":" + link.port + "/";
}

std::vector<RetainedMessage> discoveryMessages(const BridgeTopics &topics, std::string_view module,
                                               const EntityLabels &labels, const HubSettings &hub,
                                               const DeviceFacts &facts) {
  const std::string deviceId = topics.node(module);
  // The id is also the start of each unique_id, by which Home Assistant recognises an entity:
  // changing it makes new entities. "via_device" repeats the identifier from bridgeDiscovery,
  // which places the module under the bridge.
  Json device = {{"identifiers", Json::array({deviceId})},
                 {"name", hub.name.empty() ? std::string(module) : hub.name},
                 {"manufacturer", "Orvane"},
                 {"model", "QX-40"},
                 {"configuration_url", facts.configurationUrl},
                 {"via_device", topics.node(kBridgeLevel)}};
  if (!hub.suggestedArea.empty()) {
    device["suggested_area"] = hub.suggestedArea;
  }
  // Diagnostic entities depend on the bridge alone, so the last outcome stays visible while the
  // module itself is unavailable.
  const Json bridgeOnly = Json::array({Json{{"topic", topics.bridgeAvailability()}}});
  const Json both = Json::array({Json{{"topic", topics.bridgeAvailability()}},
                                 Json{{"topic", topics.moduleAvailability(module)}}});

  std::vector<RetainedMessage> messages;
  // Position in labels.measures, which skips other inputs: if two digital inputs came first, the
  // first analog input would have index 2 but measure 0. It must advance for every analog entity,
  // even one without a measure.
  std::size_t analog = 0;
  forEachEntity([&](const Entity &entity, std::size_t index) {
    Json config;
    if (entity.kind == Kind::diagnostic) {
      // Always found, since diagnostic entities are made from this same array; hence no check
      // before the use.
      const auto at = std::ranges::find(kDiagnostics, entity.object, &Diagnostic::object);
      config["name"] = at->name;
      config["unique_id"] = deviceId + "_" + entity.object;
      config["state_topic"] = topics.moduleDiagnostics(module);
      config["value_template"] = "{{ value_json." + entity.valuePath + " }}";
      describeDiagnostic(config, entity.object);
      config["availability"] = bridgeOnly;
    } else {
      const InputHubSettings &settings = inputSettings(hub, entity.input);
      // The configured name comes first, then the module's label; if that is missing or empty, a
      // name such as "Digital input 3" is made up.
      const std::string given = !settings.name.empty()        ? settings.name
                                : index < labels.names.size() ? labels.names[index]
                                                              : std::string();
      const std::string name =
          given.empty() ? groupWord(entity.groupKey) + " input " + std::to_string(entity.number)
                        : given;
      config["name"] = entity.kind == Kind::counter ? name + " count" : name;
      config["unique_id"] = deviceId + "_" + entity.object;
      config["state_topic"] = topics.moduleState(module);
      config["value_template"] = "{{ value_json." + entity.valuePath + " }}";
      if (entity.kind == Kind::state) {
        // Inverting swaps the meaning of the payloads and leaves the published state as it is: an
        // inverted input is on at "0".
        config["payload_on"] = settings.invert ? "0" : "1";
        config["payload_off"] = settings.invert ? "1" : "0";
        if (!settings.deviceClass.empty()) {
          config["device_class"] = settings.deviceClass;
        }
      } else if (entity.kind == Kind::counter) {
        config["state_class"] = "total_increasing";
      } else if (entity.groupKey == "temperature") {
        config["device_class"] = "temperature";
        // The UTF-8 bytes of the degree sign. The literal is split because a "C" right after \xB0
        // would be read as a further hex digit.
        config["unit_of_measurement"] = "\xC2\xB0"
                                        "C";
        config["state_class"] = "measurement";
      } else {
        describeAnalog(config, settings,
                       analog < labels.measures.size() ? labels.measures[analog] : "");
        ++analog;
      }
      config["availability"] = both;
      // With "all", both the bridge and the module must be online; under Home Assistant's default,
      // the latest message on either topic would decide.
      config["availability_mode"] = "all";
    }
    config["device"] = device;
    config["origin"] = origin(facts.version);
    messages.push_back(
        {topics.discoveryConfig(entity.component, module, entity.object), config.dump()});
  });
  return messages;
}

std::vector<std::string> discoveryTopics(const BridgeTopics &topics, std::string_view module) {
  std::vector<std::string> result;
  // Needs no labels or settings, because a topic depends only on component, module and object.
  forEachEntity([&](const Entity &entity, std::size_t) {
    result.push_back(topics.discoveryConfig(entity.component, module, entity.object));
  });
  return result;
}

RetainedMessage bridgeDiscovery(const BridgeTopics &topics, std::string_view version) {
  const std::string deviceId = topics.node(kBridgeLevel);
  Json config;
  config["name"] = "Broker connection";
  config["unique_id"] = deviceId + "_connectivity";
  // The bridge's availability topic serves as the state here, and no availability is set, so a
  // lost bridge shows as off instead of unavailable.
  config["state_topic"] = topics.bridgeAvailability();
  config["payload_on"] = "online";
  config["payload_off"] = "offline";
  config["device_class"] = "connectivity";
  config["entity_category"] = "diagnostic";
  config["device"] = {{"identifiers", Json::array({deviceId})},
                      {"name", "qx40-mqtt " + topics.prefix()},
                      {"model", "qx40-mqtt"},
                      {"sw_version", std::string(version)}};
  config["origin"] = origin(version);
  return {topics.discoveryConfig("binary_sensor", kBridgeLevel, "connectivity"), config.dump()};
}

} // namespace mqtt

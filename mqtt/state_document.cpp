#include "mqtt/state_document.h"

#include "readings/input_groups.h"
#include "readings/input_values.h"
#include "text/utf8_repair.h"

#include <cmath>
#include <cstdint>
#include <nlohmann/json.hpp>

namespace mqtt {
namespace {

using Json = nlohmann::ordered_json;

// Below 2^53 every whole double is exact as an integer.
constexpr double kLargestExactWhole = 9007199254740992.0;

// A value as the module wrote it: a whole number without a fraction ("14", not "14.0"), so
// that a hub shows a count as a count; null where the text is no number of its kind.
Json number(std::optional<double> value) {
  if (!value) {
    return nullptr;
  }
  if (std::trunc(*value) == *value && std::fabs(*value) < kLargestExactWhole) {
    return static_cast<std::int64_t>(*value);
  }
  return *value;
}

} // namespace

std::string stateDocument(std::span<const readings::InputReading> inputs) {
  Json document = Json::object();
  for (const readings::InputGroup &group : readings::inputGroups()) {
    document[std::string(group.key)] = Json::array();
  }
  for (const readings::InputReading &input : inputs) {
    Json object;
    object["name"] = text::repairedUtf8(input.name);
    const std::string_view group = input.group->key;
    if (group == "digital") {
      object["state"] = number(readings::digitalState(input.values[0]));
      object["count"] = number(readings::counterValue(input.values[1]));
    } else {
      object["value"] = number(readings::decimalValue(input.values[0]));
      if (group == "analog") {
        object["measure"] = text::repairedUtf8(input.values[1]);
      }
    }
    document[std::string(group)].push_back(std::move(object));
  }
  document["outcome"] = "readings";
  return document.dump();
}

} // namespace mqtt

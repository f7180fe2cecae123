#include "mqtt/state_document.h"

#include "exporter/decimal_value.h"
#include "readings/input_groups.h"
#include "text/utf8_repair.h"

#include <charconv>
#include <cstdint>
#include <nlohmann/json.hpp>

namespace mqtt {
namespace {

using Json = nlohmann::ordered_json;

// A count or a digital state: decimal digits alone.
Json wholeNumber(std::string_view text) {
  std::uint64_t number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (text.empty() || text.front() == '-' || error != std::errc{} ||
      end != text.data() + text.size()) {
    return nullptr;
  }
  return number;
}

Json digitalState(std::string_view text) {
  return text == "0" ? Json(0) : text == "1" ? Json(1) : Json(nullptr);
}

Json decimal(std::string_view text) {
  const auto value = exporter::decimalValue(text);
  return value ? Json(*value) : Json(nullptr);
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
      object["state"] = digitalState(input.values[0]);
      object["count"] = wholeNumber(input.values[1]);
    } else {
      object["value"] = decimal(input.values[0]);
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

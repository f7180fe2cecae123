#include "read/reading_formats.h"
#include "readings/input_groups.h"
#include "text/utf8_repair.h"

#include <nlohmann/json.hpp>

namespace reader {

std::string jsonText(std::span<const readings::InputReading> inputs) {
  // Keys keep the order they are written in: "n", "name", then the group's children.
  nlohmann::ordered_json document = nlohmann::ordered_json::object();
  for (const readings::InputGroup &group : readings::inputGroups()) {
    document[std::string(group.key)] = nlohmann::ordered_json::array();
  }
  for (const readings::InputReading &input : inputs) {
    nlohmann::ordered_json object;
    object["n"] = input.number;
    object["name"] = text::repairedUtf8(input.name);
    for (std::size_t child = 0; child < input.group->children.size(); ++child) {
      object[std::string(input.group->children[child].key)] =
          text::repairedUtf8(input.values[child]);
    }
    document[std::string(input.group->key)].push_back(std::move(object));
  }
  // Every text is valid UTF-8 by now; the library escapes quotes, backslashes and controls.
  return document.dump(2) + '\n';
}

} // namespace reader

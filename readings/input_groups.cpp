/*
 * Describes the input groups as constant tables and builds the search text for one numbered input.
 * Each group ties an element name to its name column and to its child fields; the member pointers
 * name columns without needing a ReadingColumns object.
 */
#include "readings/input_groups.h"

#include <array>

namespace readings {
namespace {

constexpr std::array digitalChildren{
    ChildField{"<Value>", "Value", &ReadingColumns::diValue, "value"},
    ChildField{"<Count>", "Count", &ReadingColumns::diCount, "count"},
};
constexpr std::array analogChildren{
    ChildField{"<Value>", "Value", &ReadingColumns::aiValue, "value"},
    ChildField{"<Measure>", "Measure", &ReadingColumns::aiMeasure, "measure"},
};
constexpr std::array temperatureChildren{
    ChildField{"<Value>", "Value", &ReadingColumns::tiValue, "value"},
};

constexpr std::array groups{
    InputGroup{"DigitalInput", "digital", 16, &ReadingColumns::diName, digitalChildren},
    InputGroup{"AnalogInput", "analog", 8, &ReadingColumns::aiName, analogChildren},
    InputGroup{"TemperatureInput", "temperature", 8, &ReadingColumns::tiName, temperatureChildren},
};
// A child table that outgrows kMaxChildren stops the build here.
static_assert(digitalChildren.size() <= kMaxChildren && analogChildren.size() <= kMaxChildren &&
              temperatureChildren.size() <= kMaxChildren);

} // namespace

std::span<const InputGroup> inputGroups() {
  // The span refers to a table with static storage, so it stays valid for the whole run.
  return groups;
}

std::string elementPattern(std::string_view elementName, int number) {
  // The closing ">" keeps the pattern of input 1 from matching inputs 10 to 16.
  std::string pattern = "<";
  pattern += elementName;
  pattern += std::to_string(number);
  // The match depends on this exact layout: CR LF, then two blanks before the name element.
  pattern += ">\r\n  <Name>";
  return pattern;
}

} // namespace readings

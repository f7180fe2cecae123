#include "readings/input_groups.h"

#include <array>

namespace readings {
namespace {

constexpr std::array digitalChildren{
    ChildField{"<Value>", "Value", &ReadingColumns::diValue},
    ChildField{"<Count>", "Count", &ReadingColumns::diCount},
};
constexpr std::array analogChildren{
    ChildField{"<Value>", "Value", &ReadingColumns::aiValue},
    ChildField{"<Measure>", "Measure", &ReadingColumns::aiMeasure},
};
constexpr std::array temperatureChildren{
    ChildField{"<Value>", "Value", &ReadingColumns::tiValue},
};

constexpr std::array groups{
    InputGroup{"DigitalInput", 16, &ReadingColumns::diName, digitalChildren},
    InputGroup{"AnalogInput", 8, &ReadingColumns::aiName, analogChildren},
    InputGroup{"TemperatureInput", 8, &ReadingColumns::tiName, temperatureChildren},
};

} // namespace

std::span<const InputGroup> inputGroups() {
  return groups;
}

std::string elementPattern(std::string_view elementName, int number) {
  // The closing ">" keeps the pattern of input 1 from matching inputs 10 to 16.
  std::string pattern = "<";
  pattern += elementName;
  pattern += std::to_string(number);
  pattern += ">\r\n  <Name>";
  return pattern;
}

} // namespace readings

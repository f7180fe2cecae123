#pragma once

#include <array>
#include <string>

namespace sim {

// The texts of one status document, as they stand between the tags.
struct DigitalReading {
  std::string name, value, count;
};
struct AnalogReading {
  std::string name, value, measure;
};
struct TemperatureReading {
  std::string name, value;
};

struct ModuleReadings {
  unsigned module = 1;
  unsigned long documentNumber = 0; // 1 for the module's first document served
  std::array<DigitalReading, 16> digital;
  std::array<AnalogReading, 8> analog;
  std::array<TemperatureReading, 8> temperature;
};

} // namespace sim

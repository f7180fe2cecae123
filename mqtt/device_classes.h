#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace mqtt {

// Home Assistant's device classes of a binary sensor (door, window, motion, smoke, ...).
bool isBinarySensorClass(std::string_view deviceClass);
// Its device classes of a sensor with a numeric state: every one but date, enum and timestamp.
bool isNumericSensorClass(std::string_view deviceClass);
// Each list joined by ", ", for the message that refuses a class.
std::string binarySensorClasses();
std::string numericSensorClasses();

// The state class Home Assistant accepts for an analog input of that device class: meters that
// only grow (energy, gas, water, volume) are totals, never measurements.
std::string_view analogStateClass(std::optional<std::string_view> deviceClass);

} // namespace mqtt

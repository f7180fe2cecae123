/*
 * Finds the device class of a unit by walking a fixed table and comparing exact bytes, so "kW"
 * gives power and "KW" gives nothing.
 */
#include "mqtt/unit_device_class.h"

#include <array>
#include <utility>

namespace mqtt {
namespace {

// A hex escape swallows every hex digit after it, so the literals are split before C and F. Keep
// the size equal to the number of rows: a spare row would be an empty pair, which an empty unit
// would match.
constexpr std::array<std::pair<std::string_view, std::string_view>, 27> kUnitClasses{{
    {"V", "voltage"},
    {"mV", "voltage"},
    {"A", "current"},
    {"mA", "current"},
    {"W", "power"},
    {"kW", "power"},
    {"Wh", "energy"},
    {"kWh", "energy"},
    {"Hz", "frequency"},
    {"kHz", "frequency"},
    {"Pa", "pressure"},
    {"hPa", "pressure"},
    {"kPa", "pressure"},
    {"bar", "pressure"},
    {"mbar", "pressure"},
    {"psi", "pressure"},
    {"lx", "illuminance"},
    {"\xC2\xB0"
     "C",
     "temperature"},
    {"\xC2\xB0"
     "F",
     "temperature"},
    {"K", "temperature"},
    {"L/min", "volume_flow_rate"},
    {"m\xC2\xB3/h", "volume_flow_rate"},
    {"m", "distance"},
    {"cm", "distance"},
    {"mm", "distance"},
    {"km", "distance"},
    {"dB", "sound_pressure"},
}};

} // namespace

std::optional<std::string_view> analogDeviceClass(std::string_view unit) {
  for (const auto &[name, deviceClass] : kUnitClasses) {
    if (unit == name) {
      return deviceClass;
    }
  }
  return std::nullopt;
}

} // namespace mqtt

/*
 * Holds the device classes accepted for binary and for numeric sensors, and picks the state class
 * that goes with an analog input's device class. The membership checks and the joined texts read
 * the same two arrays, so a message that lists the classes cannot differ from what is accepted.
 * Nothing here changes at run time.
 */
#include "mqtt/device_classes.h"

#include <algorithm>
#include <array>

namespace mqtt {
namespace {

// The size must follow the list: one name too many does not compile, but one too few leaves an
// empty entry at the end, and then an empty class would be accepted and the joined text would end
// in a stray separator.
constexpr std::array<std::string_view, 28> kBinarySensorClasses{"battery",
                                                                "battery_charging",
                                                                "carbon_monoxide",
                                                                "cold",
                                                                "connectivity",
                                                                "door",
                                                                "garage_door",
                                                                "gas",
                                                                "heat",
                                                                "light",
                                                                "lock",
                                                                "moisture",
                                                                "motion",
                                                                "moving",
                                                                "occupancy",
                                                                "opening",
                                                                "plug",
                                                                "power",
                                                                "presence",
                                                                "problem",
                                                                "running",
                                                                "safety",
                                                                "smoke",
                                                                "sound",
                                                                "tamper",
                                                                "update",
                                                                "vibration",
                                                                "window"};

// Some names, such as battery, gas, moisture and power, stand in both arrays with the same
// spelling, so passing one check says nothing about the other kind of sensor.
constexpr std::array<std::string_view, 55> kNumericSensorClasses{
    "absolute_humidity",
    "apparent_power",
    "aqi",
    "area",
    "atmospheric_pressure",
    "battery",
    "blood_glucose_concentration",
    "carbon_dioxide",
    "carbon_monoxide",
    "conductivity",
    "current",
    "data_rate",
    "data_size",
    "distance",
    "duration",
    "energy",
    "energy_distance",
    "energy_storage",
    "frequency",
    "gas",
    "humidity",
    "illuminance",
    "irradiance",
    "moisture",
    "monetary",
    "nitrogen_dioxide",
    "nitrogen_monoxide",
    "nitrous_oxide",
    "ozone",
    "ph",
    "pm1",
    "pm10",
    "pm25",
    "power",
    "power_factor",
    "precipitation",
    "precipitation_intensity",
    "pressure",
    "reactive_energy",
    "reactive_power",
    "signal_strength",
    "sound_pressure",
    "speed",
    "sulphur_dioxide",
    "temperature",
    "volatile_organic_compounds",
    "volatile_organic_compounds_parts",
    "voltage",
    "volume",
    "volume_flow_rate",
    "volume_storage",
    "water",
    "weight",
    "wind_direction",
    "wind_speed",
};

// A separator goes before a name once the text has something in it, so none leads or trails; names
// appear in array order.
template <std::size_t N> std::string joined(const std::array<std::string_view, N> &names) {
  std::string text;
  for (const std::string_view name : names) {
    if (!text.empty()) {
      text += ", ";
    }
    text += name;
  }
  return text;
}

} // namespace

bool isBinarySensorClass(std::string_view deviceClass) {
  // The match is exact: "Door" and an empty text are both refused.
  return std::ranges::find(kBinarySensorClasses, deviceClass) != kBinarySensorClasses.end();
}

bool isNumericSensorClass(std::string_view deviceClass) {
  return std::ranges::find(kNumericSensorClasses, deviceClass) != kNumericSensorClasses.end();
}

std::string binarySensorClasses() {
  return joined(kBinarySensorClasses);
}

std::string numericSensorClasses() {
  return joined(kNumericSensorClasses);
}

// An empty optional compares unequal to every name, so an input without a device class falls
// through to "measurement". The returned views point at literals and stay valid.
std::string_view analogStateClass(std::optional<std::string_view> deviceClass) {
  // volume_storage is left to "measurement", because the content of a tank also goes down.
  if (deviceClass == "energy" || deviceClass == "gas" || deviceClass == "water" ||
      deviceClass == "volume") {
    return "total_increasing";
  }
  // Home Assistant takes a drop in a "total_increasing" value for a meter reset; an amount of
  // money may really fall, so it is a plain "total".
  if (deviceClass == "monetary") {
    return "total";
  }
  return "measurement";
}

} // namespace mqtt

#pragma once

#include <optional>
#include <string_view>

namespace mqtt {

// The Home Assistant sensor device class whose list of units holds `unit` exactly, for the units
// an analog input plausibly measures; nothing for any other text, or one that several classes
// share (%, ppm), so that a hub never gets a class its unit contradicts.
std::optional<std::string_view> analogDeviceClass(std::string_view unit);

} // namespace mqtt

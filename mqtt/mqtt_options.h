#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace mqtt {

inline constexpr std::string_view kDefaultConfigFile = "/etc/qx40-mqtt/qx40-mqtt.yml";

struct MqttOptions {
  std::string configFile{kDefaultConfigFile};
  bool checkConfig = false; // load the file, report, and end
};

// Reads the whole command line, program name first. The exit status to end with now (after
// --help, --version or a usage error, which it has written), or nothing to go on.
std::optional<int> readMqttOptions(int argc, const char *const *argv, MqttOptions &options,
                                   std::ostream &out, std::ostream &err);

} // namespace mqtt

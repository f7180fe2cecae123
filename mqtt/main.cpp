// qx40-mqtt: the modules of a site on an MQTT broker, each read at its interval.
#include "command-line/exit_status.h"
#include "mqtt/bridge_config.h"
#include "mqtt/mqtt_options.h"

#include <exception>
#include <iostream>
#include <unistd.h>

namespace {

enum ExitStatus : int {
  kStopped = 0,
  kUnexpectedFailure = command_line::kUnexpectedFailure,
  kConfigError = 78, // EX_CONFIG
};

void logLine(std::string_view line) {
  std::cerr << "qx40-mqtt: " << line << std::endl;
}

std::string hostName() {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') {
    return "localhost";
  }
  return name;
}

} // namespace

int main(int argc, char **argv) {
  try {
    mqtt::MqttOptions options;
    if (const auto status = mqtt::readMqttOptions(argc, argv, options, std::cout, std::cerr)) {
      return *status;
    }
    mqtt::LoadedBridgeConfig loaded;
    try {
      loaded = mqtt::loadBridgeConfig(options.configFile, hostName());
    } catch (const exporter::ConfigError &error) {
      logLine(error.what());
      return kConfigError;
    }
    for (const std::string &warning : loaded.warnings) {
      logLine("warning: " + warning);
    }
    if (options.checkConfig) {
      logLine(options.configFile + ": " + std::to_string(loaded.config.modules.size()) +
              " modules, configuration loads");
      return kStopped;
    }
    return kStopped;
  } catch (const std::exception &error) {
    logLine(error.what());
    return kUnexpectedFailure;
  }
}

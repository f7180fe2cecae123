// qx40-mqtt: the modules of a site on an MQTT broker, each read at its interval.
#include "command-line/exit_status.h"
#include "mqtt/bridge.h"
#include "mqtt/bridge_config.h"
#include "mqtt/mqtt_options.h"
#include "process/descriptor_limit.h"
#include "qx40_version.h"

#include <asio/io_context.hpp>
#include <asio/signal_set.hpp>
#include <csignal>
#include <exception>
#include <iostream>
#include <mutex>
#include <unistd.h>

namespace {

enum ExitStatus : int {
  kStopped = 0,
  kUnexpectedFailure = command_line::kUnexpectedFailure,
  kConfigError = 78, // EX_CONFIG
};

// Held for a whole line, since logLine writes it in several pieces that two threads could
// otherwise mix.
std::mutex logMutex;

// From the polling thread and the broker's.
void logLine(std::string_view line) {
  const std::lock_guard lock(logMutex);
  std::cerr << "qx40-mqtt: " << line << std::endl;
}

std::string hostName() {
  // One byte is kept back from gethostname, so the name stays zero-terminated even if it fills the
  // buffer.
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') {
    return "localhost";
  }
  return name;
}

// "1 module", "2 modules".
std::string moduleCount(std::size_t count) {
  return std::to_string(count) + (count == 1 ? " module" : " modules");
}

// Only a ConfigError becomes an empty result, already logged; any other exception goes on to
// main's handler, during a reload too, by way of io.run().
std::optional<mqtt::LoadedBridgeConfig> load(const std::string &file) {
  try {
    mqtt::LoadedBridgeConfig loaded = mqtt::loadBridgeConfig(file, hostName());
    for (const std::string &warning : loaded.warnings) {
      logLine("warning: " + warning);
    }
    return loaded;
  } catch (const module_config::ConfigError &error) {
    logLine(error.what());
    return std::nullopt;
  }
}

int serve(const mqtt::MqttOptions &options, const mqtt::BridgeConfig &config) {
  // Without this, writing to a connection the peer has closed could end the process; now the write
  // fails with an error instead.
  std::signal(SIGPIPE, SIG_IGN);
  process::raiseDescriptorLimit(); // every module in flight holds a socket
  asio::io_context io(1);
  asio::signal_set signals(io, SIGHUP, SIGINT, SIGTERM);
  mqtt::Bridge bridge(io, config, qx40::kVersion, logLine);
  logLine("polling " + moduleCount(config.modules.size()) + " from " + options.configFile);
  // The handler names itself to wait again, and captures by reference. That holds because io.run()
  // returns before this function's locals go away.
  const std::function<void(const std::error_code &, int)> onSignal =
      [&](const std::error_code &error, int signal) {
        if (error) {
          return;
        }
        if (signal != SIGHUP) {
          logLine("stopping");
          // The bridge is stopped while the io_context still runs this handler; io.stop() then
          // makes run() return without waiting for pending work.
          bridge.stop();
          io.stop();
          return;
        }
        if (const auto loaded = load(options.configFile)) {
          bridge.reload(loaded->config);
          logLine("configuration reloaded: " + moduleCount(loaded->config.modules.size()));
        } else {
          logLine("reload failed, keeping the previous configuration");
        }
        // One async_wait delivers one signal, so it is renewed after each SIGHUP, whether the
        // reload succeeded or not. The stopping branch returns before this.
        signals.async_wait(onSignal);
      };
  signals.async_wait(onSignal);
  io.run();
  return kStopped;
}

} // namespace

int main(int argc, char **argv) {
  try {
    mqtt::MqttOptions options;
    // A status here means that the program ends with it; an empty result means that the options
    // are filled in and the run goes on.
    if (const auto status = mqtt::readMqttOptions(argc, argv, options, std::cout, std::cerr)) {
      return *status;
    }
    const auto loaded = load(options.configFile);
    if (!loaded) {
      return kConfigError;
    }
    // Checked after loading, so a configuration that fails to load gives kConfigError in this mode
    // as well.
    if (options.checkConfig) {
      logLine(options.configFile + ": " + moduleCount(loaded->config.modules.size()) +
              "; the configuration loads");
      return kStopped;
    }
    return serve(options, loaded->config);
  } catch (const std::exception &error) {
    logLine(error.what());
    return kUnexpectedFailure;
  }
}

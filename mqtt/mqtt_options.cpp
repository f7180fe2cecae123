/*
 * Binds the two settings of the bridge, the configuration file's path and the check flag, to a
 * parser and runs it over the arguments. The parser writes into the caller's struct as it goes, so
 * a setting that the arguments leave out keeps the default the struct began with.
 */
#include "mqtt/mqtt_options.h"

#include "command-line/command_line.h"
#include "qx40_version.h"

namespace mqtt {
namespace {

const char *const kDescription =
    R"(Publishes the readings of Orvane QX-40 input modules to an MQTT broker, with Home
Assistant discovery: every module of the configuration file is read at its interval, and
its availability, its state and the configuration of its 51 entities are kept retained
on the broker.
)";

const char *const kFooter = R"(Signals:
  SIGHUP           loads the configuration file again; a file that does not load
                   leaves the one in force
  SIGINT, SIGTERM  stop
)";

} // namespace

std::optional<int> readMqttOptions(int argc, const char *const *argv, MqttOptions &options,
                                   std::ostream &out, std::ostream &err) {
  command_line::CommandLine commandLine("qx40-mqtt", "[OPTION]...", kDescription, kFooter,
                                        qx40::kVersion);
  commandLine.addConfigFileOption(
      options.configFile, "the modules, their password sources and the broker", kDefaultConfigFile);
  // Nothing is loaded at this point: the flag only sets checkConfig, and the caller has to act on
  // it, and give the statuses 0 and 78, once parse has returned nothing.
  commandLine.app().add_flag("--check-config", options.checkConfig,
                             "load and check the configuration file, then end: 0 when it loads,\n"
                             "78 with the line naming the fault when it does not");
  return commandLine.parse(argc, argv, out, err);
}

} // namespace mqtt

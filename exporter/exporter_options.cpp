/*
 * Defines the exporter's command line and reads the arguments into an ExporterOptions. One builder
 * sets up the options for both parsing and the help text, so the two cannot drift apart. The
 * defaults live in the options struct, and an option that is not given leaves its member as it
 * was.
 */
#include "exporter/exporter_options.h"

#include "command-line/command_line.h"
#include "qx40_version.h"

#include <memory>

namespace exporter {
namespace {

// A raw string, so its line breaks are part of the text. The text starts right after the opening
// parenthesis, as a line break there would become a blank first line.
const char *const kDescription =
    R"(Serves the readings of Orvane QX-40 input modules to Prometheus. Each scrape
of /probe?target=NAME makes one exchange with the module NAME of the
configuration file and answers with its metrics; /metrics gives the exporter's
own.
)";

const char *const kFooter = R"(Endpoints (HEAD wherever GET is):
  /probe?target=NAME  one module's inputs, read once for this scrape
  /metrics            the exporter's own metrics
  /                   a page linking the modules' probes
  /-/healthy          200 while the exporter runs
  /-/ready            200 once a configuration is loaded (503 while stopping)
  /-/reload           (POST) reads both files again, as SIGHUP does
)";

// The options are bound by reference to members of `options`, which must therefore outlive the
// returned command line. Both callers use it within a single expression.
std::unique_ptr<command_line::CommandLine> exporterCommandLine(ExporterOptions &options) {
  auto commandLine = std::make_unique<command_line::CommandLine>(
      "qx40-exporter", "[OPTION]...", kDescription, kFooter, qx40::kVersion);
  commandLine->addConfigFileOption(options.configFile, "the modules and their password sources",
                                   kDefaultConfigFile);
  auto &app = commandLine->app();
  app.add_option("--web.listen-address", options.listenAddress,
                 "where to serve: HOST:PORT, [IPV6]:PORT, or :PORT for every interface "
                 "(default " +
                     std::string(kDefaultListenAddress) + ")")
      ->type_name("HOST:PORT");
  app.add_option("--web.config.file", options.webConfigFile,
                 "a web configuration in the format of Prometheus's exporter toolkit: TLS, "
                 "basic authentication and response headers (default none: plain HTTP)")
      ->type_name("PATH");
  // Only the flag is set here; loading the files and ending with the statuses named in the text
  // are up to the caller.
  app.add_flag("--check-config", options.checkConfig,
               "load and check the configuration file and the web configuration, then "
               "end: 0 when they load, 78 with the line naming the fault when one does not");
  return commandLine;
}

} // namespace

std::optional<int> readExporterOptions(int argc, const char *const *argv, ExporterOptions &options,
                                       std::ostream &out, std::ostream &err) {
  return exporterCommandLine(options)->parse(argc, argv, out, err);
}

std::string exporterUsage() {
  // Nothing is parsed into this object; it only gives the builder members to bind to.
  ExporterOptions options;
  return exporterCommandLine(options)->help();
}

} // namespace exporter

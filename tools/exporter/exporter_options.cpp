/*
 * Turns the command line into a request and a set of options with CLI11, and produces the help
 * text from the same definitions. Both functions build a fresh Parser, so no state passes between
 * calls.
 */
#include "exporter_options.h"

#include <CLI/CLI.hpp>
#include <memory>

namespace exporter {
namespace {

// The app keeps references to the members below, so a Parser must stay where it was built while
// the app is in use.
struct Parser {
  CLI::App app{"Serves the readings of Orvane QX-40 input modules to Prometheus: each scrape of "
               "/probe?target=NAME reads the module NAME of the configuration once.",
               "qx40-exporter"};
  ExporterOptions options;
  bool version = false;

  Parser() {
    app.add_option("--config.file", options.configFile,
                   "The YAML file naming the modules, their addresses and password sources")
        ->capture_default_str()
        ->type_name("PATH");
    app.add_option("--web.listen-address", options.listenAddress,
                   "Where the exporter listens: HOST:PORT, [IPV6]:PORT or :PORT for every "
                   "interface")
        ->capture_default_str()
        ->type_name("HOST:PORT");
    // A flag that would take a value ("--version=3") is a usage error.
    app.add_flag("--version", version, "Show the version and exit")->disable_flag_override();
    app.footer("Endpoints: /probe?target=NAME, /metrics (the exporter's own), /, /-/healthy; "
               "POST /-/reload or SIGHUP reloads the configuration.");
  }
};

} // namespace

CommandLine parseCommandLine(int argc, const char *const *argv) {
  Parser parser;
  try {
    parser.app.parse(argc, argv);
  } catch (const CLI::CallForHelp &) {
    // CLI11 reports --help by throwing a type derived from ParseError, so this handler must
    // precede the general one. The options returned are the defaults.
    return {CommandLineRequest::showHelp, {}};
  } catch (const CLI::ParseError &error) {
    throw UsageError(error.what());
  }
  return {parser.version ? CommandLineRequest::showVersion : CommandLineRequest::run,
          parser.options};
}

std::string exporterUsage() {
  return Parser().app.help();
}

} // namespace exporter

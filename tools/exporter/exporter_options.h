#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace exporter {

inline constexpr std::string_view kDefaultConfigFile = "/etc/qx40-exporter/qx40-exporter.yml";
// Loopback only, and outside the exporters' list of default ports.
inline constexpr std::string_view kDefaultListenAddress = "127.0.0.1:19696";

struct ExporterOptions {
  std::string configFile{kDefaultConfigFile};
  std::string listenAddress{kDefaultListenAddress};
};

enum class CommandLineRequest { run, showHelp, showVersion };

struct CommandLine {
  CommandLineRequest request = CommandLineRequest::run;
  ExporterOptions options;
};

// One line saying what is wrong with the command line.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The whole command line, program name first. Throws UsageError.
CommandLine parseCommandLine(int argc, const char *const *argv);

// The --help text.
std::string exporterUsage();

} // namespace exporter

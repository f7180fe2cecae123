#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace exporter {

inline constexpr std::string_view kDefaultConfigFile = "/etc/qx40-exporter/qx40-exporter.yml";
// Loopback only, and outside the exporters' list of default ports.
inline constexpr std::string_view kDefaultListenAddress = "127.0.0.1:19696";

struct ExporterOptions {
  std::string configFile{kDefaultConfigFile};
  std::string listenAddress{kDefaultListenAddress};
  std::string webConfigFile; // empty: plain HTTP, no authentication
  bool checkConfig = false;  // load both files, report, and end
};

// Reads the whole command line, program name first, into `options`. The exit status to end
// with now (after --help, --version or a usage error, which it has written), or nothing when
// the exporter goes on to serve.
std::optional<int> readExporterOptions(int argc, const char *const *argv, ExporterOptions &options,
                                       std::ostream &out, std::ostream &err);

// The --help text.
std::string exporterUsage();

} // namespace exporter

#include "running_exporter.h"

#include "current_environment.h"
#include "run_to_end.h"

#include <charconv>

namespace exporter_test {

RunningExporter::RunningExporter(const std::string &yaml, exporter::EnvironmentLookup environment,
                                 exporter::ServerLimits limits,
                                 const std::filesystem::path &webConfig) {
  writeConfig(dir_, yaml);
  const auto log = [this](std::string_view line) {
    const std::lock_guard lock(logMutex_);
    log_.emplace_back(line);
  };
  config_ = std::make_unique<exporter::ConfigSource>(configFile(), log, std::move(environment));
  if (!webConfig.empty()) {
    web_ = std::make_unique<exporter::WebConfigSource>(webConfig, log);
  }
  service_ = std::make_unique<exporter::ExporterService>(*config_, "0.0.0-test", web_.get());
  exporter::ListeningSocket socket(exporter::parseListenAddress("127.0.0.1:0"));
  const std::string bound = socket.boundAddress();
  const std::string_view portText = std::string_view(bound).substr(bound.rfind(':') + 1);
  std::from_chars(portText.data(), portText.data() + portText.size(), port_);
  server_ = std::make_unique<exporter::HttpServer>(socket, *service_, log, limits, web_.get());
}

// Members go in reverse order of declaration: the server first, while the service and the log its
// callbacks use still exist.
RunningExporter::~RunningExporter() = default;

std::vector<std::string> RunningExporter::logLines() const {
  // Copies under the lock, so a caller can walk the result while the server logs on.
  const std::lock_guard lock(logMutex_);
  return log_;
}

std::filesystem::path writeConfig(const testsupport::ScratchDir &dir, const std::string &yaml) {
  const auto file = dir.write("exporter.yml", yaml);
  std::filesystem::permissions(file, std::filesystem::perms::owner_read |
                                         std::filesystem::perms::owner_write);
  return file;
}

std::string moduleEntry(std::string_view name, unsigned short port, std::string_view passwordSource,
                        std::string_view timeout) {
  // The two leading spaces nest the entry under a parent key, and the line break lets entries be
  // joined directly.
  std::string entry = "  " + std::string(name) +
                      ": { address: 127.0.0.1, port: " + std::to_string(port) + ", " +
                      std::string(passwordSource);
  if (!timeout.empty()) {
    entry += ", timeout: " + std::string(timeout);
  }
  return entry + " }\n";
}

PromtoolVerdict promtoolCheck(const std::string &text) {
  const testsupport::ScratchDir scratch;
  const auto run = testsupport::runToEnd("/usr/bin/promtool", {"check", "metrics"},
                                         testsupport::currentEnvironment(), text, scratch.path());
  return {run.exitStatus, run.standardOutput + run.standardError};
}

} // namespace exporter_test

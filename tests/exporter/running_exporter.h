#pragma once

#include "exporter/config_source.h"
#include "exporter/exporter_service.h"
#include "exporter/http_server.h"
#include "http_client.h"
#include "scratch_dir.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace exporter_test {

// The exporter's server in this process on an ephemeral loopback port, with the configuration
// `yaml` written to a scratch file (password files go beside it). Its log lines are kept.
class RunningExporter {
public:
  // `webConfig`, when given, is the server's web configuration file.
  explicit RunningExporter(const std::string &yaml,
                           exporter::EnvironmentLookup environment = exporter::processEnvironment,
                           exporter::ServerLimits limits = {},
                           const std::filesystem::path &webConfig = {});
  ~RunningExporter();

  const testsupport::ScratchDir &dir() const { return dir_; }
  std::filesystem::path configFile() const { return dir_.path() / "exporter.yml"; }
  unsigned short port() const { return port_; }
  exporter::ExporterService &service() const { return *service_; }
  // The web configuration in force; none when the server has none.
  std::shared_ptr<exporter::WebSecurity> web() const { return web_ ? web_->current() : nullptr; }

  testsupport::HttpReply get(std::string_view target,
                             const std::vector<std::string> &headers = {}) const {
    return testsupport::httpRequest(port_, "GET", target, headers);
  }
  testsupport::HttpReply post(std::string_view target) const {
    return testsupport::httpRequest(port_, "POST", target);
  }
  std::vector<std::string> logLines() const;

private:
  testsupport::ScratchDir dir_;
  mutable std::mutex logMutex_;
  std::vector<std::string> log_;
  std::unique_ptr<exporter::ConfigSource> config_;
  std::unique_ptr<exporter::WebConfigSource> web_;
  std::unique_ptr<exporter::ExporterService> service_;
  std::unique_ptr<exporter::HttpServer> server_;
  unsigned short port_ = 0;
};

// Writes `yaml` as exporter.yml in `dir`, readable by its owner alone, and returns its path.
std::filesystem::path writeConfig(const testsupport::ScratchDir &dir, const std::string &yaml);

// A configuration entry for a module on 127.0.0.1:port with the given password source and
// timeout, in flow style.
std::string moduleEntry(std::string_view name, unsigned short port,
                        std::string_view passwordSource = "password_env: QX40_TEST_PASSWORD",
                        std::string_view timeout = "");

// promtool check metrics on `text`: its exit status and what it printed.
struct PromtoolVerdict {
  int exitStatus;
  std::string output;
};
PromtoolVerdict promtoolCheck(const std::string &text);

} // namespace exporter_test

#pragma once

#include "exporter/basic_auth.h"
#include "exporter/tls_settings.h"
#include "exporter/web_config.h"
#include "process/log_line.h"

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace exporter {

// What the web configuration in force asks of every connection and request.
struct WebSecurity {
  std::shared_ptr<const TlsSettings> tls; // none: plain HTTP
  std::unique_ptr<BasicAuth> auth;        // none: no users, no authentication
  std::vector<std::pair<std::string, std::string>> headers;
};

// The --web.config.file in force, and its reloads: a file that does not load, or that would
// turn TLS on or off (which takes a restart), leaves the one in force as it is.
class WebConfigSource {
public:
  // Loads the file and every file it names; throws WebConfigError.
  WebConfigSource(std::filesystem::path file, process::LogLine log);

  std::shared_ptr<WebSecurity> current() const;
  // The reason when the file did not load (logged too); nothing when it did.
  std::optional<std::string> reload();

private:
  std::shared_ptr<WebSecurity> load() const;

  const std::filesystem::path file_;
  const process::LogLine log_;
  mutable std::mutex mutex_;
  std::shared_ptr<WebSecurity> current_;
  // TLS sessions keep pointers into the settings they began with: none is freed before the
  // server has gone. A reload that read the same files keeps the settings in force.
  std::vector<std::shared_ptr<const TlsSettings>> everUsed_;
};

} // namespace exporter

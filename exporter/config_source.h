#pragma once

#include "exporter/exporter_config.h"
#include "process/log_line.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace exporter {

// The configuration in force, and its reloads: a file that does not load leaves the one in force
// as it is. Probes keep the configuration they started with.
class ConfigSource {
public:
  // Loads the file, logging its warnings; throws ConfigError.
  ConfigSource(std::filesystem::path file, process::LogLine log,
               EnvironmentLookup environment = processEnvironment);

  std::shared_ptr<const ExporterConfig> current() const;
  // The reason when the file did not load (logged too); nothing when it did.
  std::optional<std::string> reload();

private:
  std::shared_ptr<const ExporterConfig> load();

  const std::filesystem::path file_;
  const process::LogLine log_;
  const EnvironmentLookup environment_;
  mutable std::mutex mutex_;
  std::shared_ptr<const ExporterConfig> current_;
  std::mutex reloading_; // one reload at a time, so they land in order
};

} // namespace exporter

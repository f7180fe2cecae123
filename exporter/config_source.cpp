/*
 * Holds the configuration as a shared pointer to an immutable object, which a reload replaces
 * whole and never edits. Readers copy the pointer under a short lock, so an old configuration
 * lives until its last reader lets go.
 */
#include "exporter/config_source.h"

namespace exporter {

// load() uses the file, log and environment members, so they must stay declared before current_. A
// ConfigError here leaves no object at all.
ConfigSource::ConfigSource(std::filesystem::path file, process::LogLine log,
                           EnvironmentLookup environment)
    : file_(std::move(file)), log_(std::move(log)), environment_(std::move(environment)),
      current_(load()) {}

std::shared_ptr<const ExporterConfig> ConfigSource::load() {
  LoadedConfig loaded = loadConfig(file_, environment_);
  for (const std::string &warning : loaded.warnings) {
    log_("warning: " + warning);
  }
  return std::make_shared<const ExporterConfig>(std::move(loaded.config));
}

std::shared_ptr<const ExporterConfig> ConfigSource::current() const {
  const std::lock_guard lock(mutex_);
  return current_;
}

std::optional<std::string> ConfigSource::reload() {
  // Held for the whole reload, while mutex_ is taken only for the swap, so current() never waits
  // for the file to be read.
  const std::lock_guard reloading(reloading_);
  std::shared_ptr<const ExporterConfig> loaded;
  try {
    loaded = load();
  } catch (const ConfigError &error) {
    log_(std::string("reload failed, keeping the previous configuration: ") + error.what());
    return error.what();
  }
  {
    const std::lock_guard lock(mutex_);
    current_ = loaded;
  }
  log_("configuration reloaded: " + std::to_string(loaded->modules.size()) + " modules");
  return std::nullopt;
}

} // namespace exporter

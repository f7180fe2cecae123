#include "exporter/config_source.h"

namespace exporter {

ConfigSource::ConfigSource(std::filesystem::path file, process::LogLine log,
                           EnvironmentLookup environment)
    : file_(std::move(file)), log_(std::move(log)), environment_(std::move(environment)),
      current_(load()), state_{true, std::chrono::system_clock::now()} {}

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
  const std::lock_guard reloading(reloading_);
  std::shared_ptr<const ExporterConfig> loaded;
  std::optional<std::string> failure;
  try {
    loaded = load();
  } catch (const ConfigError &error) {
    failure = error.what();
  }
  {
    const std::lock_guard lock(mutex_);
    state_.lastReloadSuccessful = !failure;
    if (!failure) {
      current_ = loaded;
      state_.lastSuccess = std::chrono::system_clock::now();
    }
  }
  if (failure) {
    log_("reload failed, keeping the previous configuration: " + *failure);
  } else {
    log_("configuration reloaded: " + std::to_string(loaded->modules.size()) + " modules");
  }
  return failure;
}

ReloadState ConfigSource::reloadState() const {
  const std::lock_guard lock(mutex_);
  return state_;
}

} // namespace exporter

/*
 * Loads the web configuration into a WebSecurity and swaps it in whole under a mutex, so a caller
 * of current() gets the old set or the new one, never a mix. load() builds everything first, and
 * reload() then decides whether the result may replace the one in force. Each new TLS settings
 * object that comes into force is also added to everUsed_.
 */
#include "exporter/web_config_source.h"

#include "module-config/config_files.h"

namespace exporter {

// load() runs while the members are being initialised and uses file_ and log_, so both must stay
// declared before current_.
WebConfigSource::WebConfigSource(std::filesystem::path file, process::LogLine log)
    : file_(std::move(file)), log_(std::move(log)), current_(load()) {
  if (current_->tls) {
    everUsed_.push_back(current_->tls);
  }
}

std::shared_ptr<WebSecurity> WebConfigSource::load() const {
  WebConfig config = loadWebConfig(file_);
  // Warned about as the module configuration's password files are.
  const auto warnIfOpen = [this](const std::filesystem::path &path, const std::string &what) {
    if (module_config::readableByOthers(path)) {
      log_("warning: " + module_config::readableWarning(what + " " + path.string()));
    }
  };
  warnIfOpen(file_, "the web configuration");
  if (config.tls) {
    warnIfOpen(config.tls->keyFile, "the key file");
  }
  auto security = std::make_shared<WebSecurity>();
  if (config.tls) {
    security->tls = std::make_shared<const TlsSettings>(file_, *config.tls);
  }
  if (!config.users.empty()) {
    security->auth = std::make_unique<BasicAuth>(std::move(config.users));
  }
  security->headers = std::move(config.headers);
  return security;
}

std::shared_ptr<WebSecurity> WebConfigSource::current() const {
  const std::lock_guard lock(mutex_);
  // The copied pointer keeps this configuration alive for its holder after a reload has replaced
  // it.
  return current_;
}

std::optional<std::string> WebConfigSource::reload() {
  std::shared_ptr<WebSecurity> loaded;
  try {
    // Done before the lock is taken, so current() does not wait while files are read.
    loaded = load();
  } catch (const WebConfigError &error) {
    log_(std::string("web configuration reload failed, keeping the previous one: ") + error.what());
    return error.what();
  }
  const std::lock_guard lock(mutex_);
  if ((loaded->tls != nullptr) != (current_->tls != nullptr)) {
    const std::string reason =
        file_.string() + ": turning TLS " + (loaded->tls ? "on" : "off") + " takes a restart";
    log_("web configuration reload failed, keeping the previous one: " + reason);
    return reason;
  }
  if (loaded->tls && loaded->tls->sameAs(*current_->tls)) {
    // Users and headers still come from the new load; only the TLS object is carried over.
    loaded->tls = current_->tls;
  } else if (loaded->tls) {
    everUsed_.push_back(loaded->tls);
  }
  current_ = std::move(loaded);
  log_("web configuration reloaded");
  return std::nullopt;
}

} // namespace exporter

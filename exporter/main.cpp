// qx40-exporter: the modules of a site, read once per Prometheus scrape.
#include "command-line/exit_status.h"
#include "exporter/config_source.h"
#include "exporter/exporter_options.h"
#include "exporter/exporter_service.h"
#include "exporter/http_server.h"
#include "exporter/listen_address.h"
#include "exporter/web_config_source.h"
#include "process/descriptor_limit.h"
#include "qx40_version.h"

#include <csignal>
#include <exception>
#include <iostream>
#include <memory>
#include <mutex>
#include <pthread.h>

namespace {

// As in sysexits.h.
enum ExitStatus : int {
  kStopped = 0,
  kCannotListen = 69,
  kUnexpectedFailure = command_line::kUnexpectedFailure,
  kConfigError = 78,
};

std::mutex logMutex;

void logLine(std::string_view line) {
  const std::lock_guard lock(logMutex);
  std::cerr << "qx40-exporter: " << line << std::endl;
}

// The files a run serves from, or that --check-config checks.
struct SiteFiles {
  std::unique_ptr<exporter::ConfigSource> config;
  std::unique_ptr<exporter::WebConfigSource> web; // none without --web.config.file
};

// Both files, their warnings logged; nothing, with the fault logged, when either does not load.
std::optional<SiteFiles> loadFiles(const exporter::ExporterOptions &options) {
  SiteFiles files;
  try {
    files.config = std::make_unique<exporter::ConfigSource>(options.configFile, logLine);
    if (!options.webConfigFile.empty()) {
      files.web = std::make_unique<exporter::WebConfigSource>(options.webConfigFile, logLine);
    }
  } catch (const exporter::ConfigError &error) {
    logLine(error.what());
    return std::nullopt;
  } catch (const exporter::WebConfigError &error) {
    logLine(error.what());
    return std::nullopt;
  }
  return files;
}

std::string modulesText(std::size_t count) {
  return std::to_string(count) + (count == 1 ? " module" : " modules");
}

int serve(const exporter::ExporterOptions &options, SiteFiles &files) {
  // Blocked before any thread starts, so that every thread inherits it and only the wait
  // below takes these signals.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGHUP);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
  // A thread per connection, and each probing thread's reactor, take descriptors.
  process::raiseDescriptorLimit();

  std::optional<exporter::ListeningSocket> socket;
  try {
    socket.emplace(exporter::parseListenAddress(options.listenAddress));
  } catch (const exporter::ListenAddressError &error) {
    logLine(error.what());
    return kCannotListen;
  }
  const std::string bound = socket->boundAddress();
  exporter::WebConfigSource *web = files.web.get();
  exporter::ExporterService service(*files.config, qx40::kVersion, web, logLine);
  const exporter::HttpServer server(*socket, service, logLine, {}, web);
  logLine("listening on " + bound + (web && web->current()->tls ? " (TLS)" : "") + " with " +
          modulesText(files.config->current()->modules.size()) + " from " + options.configFile);

  for (;;) {
    int signal = 0;
    if (sigwait(&signals, &signal) != 0) {
      continue;
    }
    if (signal == SIGHUP) {
      service.reloadFiles();
    } else {
      logLine("stopping");
      return kStopped;
    }
  }
}

} // namespace

int main(int argc, char **argv) {
  try {
    exporter::ExporterOptions options;
    if (const auto status =
            exporter::readExporterOptions(argc, argv, options, std::cout, std::cerr)) {
      return *status;
    }
    std::optional<SiteFiles> files = loadFiles(options);
    if (!files) {
      return kConfigError;
    }
    if (options.checkConfig) {
      logLine(options.configFile + ": " + modulesText(files->config->current()->modules.size()) +
              "; the configuration loads");
      if (files->web) {
        logLine(options.webConfigFile + ": the web configuration loads");
      }
      return kStopped;
    }
    return serve(options, *files);
  } catch (const std::exception &error) {
    logLine(error.what());
    return kUnexpectedFailure;
  }
}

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

int serve(const exporter::ExporterOptions &options) {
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

  std::optional<exporter::ConfigSource> config;
  try {
    config.emplace(options.configFile, logLine);
  } catch (const exporter::ConfigError &error) {
    logLine(error.what());
    return kConfigError;
  }
  std::optional<exporter::WebConfigSource> web;
  if (!options.webConfigFile.empty()) {
    try {
      web.emplace(options.webConfigFile, logLine);
    } catch (const exporter::WebConfigError &error) {
      logLine(error.what());
      return kConfigError;
    }
  }
  std::optional<exporter::ListeningSocket> socket;
  try {
    socket.emplace(exporter::parseListenAddress(options.listenAddress));
  } catch (const exporter::ListenAddressError &error) {
    logLine(error.what());
    return kCannotListen;
  }
  const std::string bound = socket->boundAddress();
  exporter::ExporterService service(*config, qx40::kVersion, web ? &*web : nullptr);
  const exporter::HttpServer server(*socket, service, logLine, {}, web ? &*web : nullptr);
  logLine("listening on " + bound + (web && web->current()->tls ? " (TLS)" : "") + " with " +
          std::to_string(config->current()->modules.size()) + " modules from " +
          options.configFile);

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
    return serve(options);
  } catch (const std::exception &error) {
    logLine(error.what());
    return kUnexpectedFailure;
  }
}

#pragma once

#include "exporter/config_source.h"
#include "exporter/exporter_metrics.h"
#include "exporter/http_server.h"
#include "exporter/module_probe.h"
#include "exporter/probe_flights.h"
#include "exporter/web_config_source.h"
#include "exporter/worker_exchange.h"

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>

namespace exporter {

// The exporter's endpoints: /probe, /metrics, /, /-/healthy, /-/ready and /-/reload. Each
// connection keeps one exchange object for its probes.
class ExporterService : public HttpService {
public:
  // `web`, when there is one, is reloaded with the configuration; `log`, when given, hears of
  // each probe that a module's reply cut short by going past a limit.
  ExporterService(ConfigSource &config, std::string version, WebConfigSource *web = nullptr,
                  process::LogLine log = nullptr);

  std::unique_ptr<HttpConnection> connect() override;
  void stopping() override;
  void turnedAway(TurnedAway why) override;

  // `exchange` is the calling connection's own.
  HttpResponse handle(const HttpRequest &request, WorkerExchange &exchange);

  // Reads the configuration and the web configuration again (SIGHUP, POST /-/reload); the
  // reasons when either did not load, which keeps it as it was. Either failing counts as a
  // failed reload in the metrics.
  std::optional<std::string> reloadFiles();

  // Where probes of one module share an exchange; a test watches probes join there.
  ProbeFlights &flights() { return flights_; }

private:
  struct Route;
  static const std::array<Route, 6> kRoutes;

  // The endpoints, each called with the request and the connection's exchange.
  HttpResponse probe(const HttpRequest &request, WorkerExchange &exchange);
  HttpResponse ownMetrics(const HttpRequest &, WorkerExchange &);
  HttpResponse landing(const HttpRequest &, WorkerExchange &);
  HttpResponse healthy(const HttpRequest &, WorkerExchange &);
  HttpResponse ready(const HttpRequest &, WorkerExchange &);
  HttpResponse reload(const HttpRequest &, WorkerExchange &);

  ConfigSource &config_;
  WebConfigSource *web_;
  const process::LogLine log_;
  const std::string version_;
  ProbeFlights flights_;
  ProbeCounts probeCounts_;
  TurnedAwayCounts turnedAway_;
  ExchangeRoll exchanges_;
  std::mutex reloading_; // one reload at a time, so that the last one's outcome is shown
  mutable std::mutex stateMutex_;
  ReloadState reloadState_;
  std::atomic<bool> stopping_ = false;
};

} // namespace exporter

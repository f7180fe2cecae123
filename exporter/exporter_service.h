#pragma once

#include "exporter/config_source.h"
#include "exporter/exporter_metrics.h"
#include "exporter/http_server.h"
#include "exporter/module_probe.h"
#include "exporter/probe_flights.h"
#include "exporter/web_config_source.h"
#include "exporter/worker_exchange.h"

#include <atomic>
#include <memory>
#include <string>

namespace exporter {

// The exporter's endpoints: /probe, /metrics, /, /-/healthy, /-/ready and /-/reload. Each
// connection keeps one exchange object for its probes.
class ExporterService : public HttpService {
public:
  // `web`, when there is one, is reloaded with the configuration.
  ExporterService(ConfigSource &config, std::string version, WebConfigSource *web = nullptr);

  std::unique_ptr<HttpConnection> connect() override;
  void stopping() override;
  void turnedAway(TurnedAway why) override;

  // `exchange` is the calling connection's own.
  HttpResponse handle(const HttpRequest &request, WorkerExchange &exchange);

  // Reads the configuration and the web configuration again (SIGHUP, POST /-/reload); the
  // reasons when either did not load, which keeps it as it was.
  std::optional<std::string> reloadFiles();

  // Where probes of one module share an exchange; a test watches probes join there.
  ProbeFlights &flights() { return flights_; }

private:
  HttpResponse probe(const HttpRequest &request, WorkerExchange &exchange);
  HttpResponse ownMetrics() const;
  HttpResponse reload();

  ConfigSource &config_;
  WebConfigSource *web_;
  const std::string version_;
  ProbeFlights flights_;
  ProbeCounts probeCounts_;
  TurnedAwayCounts turnedAway_;
  ExchangeRoll exchanges_;
  std::atomic<bool> stopping_ = false;
};

} // namespace exporter

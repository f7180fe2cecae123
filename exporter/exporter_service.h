#pragma once

#include "exporter/config_source.h"
#include "exporter/exporter_metrics.h"
#include "exporter/module_probe.h"
#include "exporter/probe_flights.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace exporter {

struct HttpRequest {
  std::string_view method;
  std::string_view path;
  std::vector<std::string> targets;         // every value of the query's "target"
  std::optional<std::string> scrapeTimeout; // X-Prometheus-Scrape-Timeout-Seconds
};

struct HttpResponse {
  unsigned status = 200;
  std::string contentType;
  std::string body;
  std::string allow; // the methods a 405 names
};

// The exporter's endpoints: /probe, /metrics, /, /-/healthy and /-/reload.
class ExporterService {
public:
  ExporterService(ConfigSource &config, std::string version);

  // `exchange` is the calling worker thread's own.
  HttpResponse handle(const HttpRequest &request, WorkerExchange &exchange);

private:
  HttpResponse probe(const HttpRequest &request, WorkerExchange &exchange);
  HttpResponse ownMetrics() const;
  HttpResponse reload();

  ConfigSource &config_;
  const std::string version_;
  ProbeFlights flights_;
  ProbeCounts probeCounts_;
};

} // namespace exporter

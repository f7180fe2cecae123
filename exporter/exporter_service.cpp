#include "exporter/exporter_service.h"

#include "exporter/exposition_writer.h"
#include "exporter/landing_page.h"
#include "exporter/probe_budget.h"
#include "exporter/probe_exposition.h"
#include "readings/reading_extraction.h"

namespace exporter {
namespace {

constexpr std::string_view kPlainText = "text/plain; charset=utf-8";

HttpResponse plain(unsigned status, std::string body) {
  return {status, std::string(kPlainText), std::move(body) + '\n', {}};
}

class ProbeConnection : public HttpConnection {
public:
  ProbeConnection(ExporterService &service, ExchangeRoll &exchanges)
      : service_(service), exchange_(exchanges) {}
  HttpResponse answer(const HttpRequest &request) override {
    return service_.handle(request, exchange_);
  }

private:
  ExporterService &service_;
  WorkerExchange exchange_;
};

} // namespace

ExporterService::ExporterService(ConfigSource &config, std::string version, WebConfigSource *web)
    : config_(config), web_(web), version_(std::move(version)) {}

std::unique_ptr<HttpConnection> ExporterService::connect() {
  return std::make_unique<ProbeConnection>(*this, exchanges_);
}

void ExporterService::stopping() {
  stopping_ = true;
  exchanges_.cancelAll();
}

void ExporterService::turnedAway(TurnedAway why) {
  turnedAway_.count(why);
}

HttpResponse ExporterService::handle(const HttpRequest &request, WorkerExchange &exchange) {
  const std::string_view path = request.path;
  if (path != "/probe" && path != "/metrics" && path != "/" && path != "/-/healthy" &&
      path != "/-/ready" && path != "/-/reload") {
    return plain(404, "not found: the endpoints are /probe?target=NAME, /metrics, /, "
                      "/-/healthy, /-/ready and /-/reload");
  }
  const bool reloading = path == "/-/reload";
  // HEAD wherever GET is: the same answer, and the server sends its head only.
  const bool allowed =
      reloading ? request.method == "POST" : request.method == "GET" || request.method == "HEAD";
  if (!allowed) {
    const std::string_view methods = reloading ? "POST" : "GET, HEAD";
    HttpResponse response =
        plain(405, std::string(path) + " takes " +
                       std::string(reloading ? "POST only" : "GET or HEAD only"));
    response.headers.emplace_back("Allow", methods);
    return response;
  }
  if (path == "/probe") {
    return probe(request, exchange);
  }
  if (path == "/metrics") {
    return ownMetrics();
  }
  if (path == "/-/healthy") {
    return plain(200, "qx40-exporter is healthy.");
  }
  if (path == "/-/ready") {
    // A configuration is loaded before the server starts, so only stopping makes it unready.
    return stopping_ ? plain(503, "qx40-exporter is stopping.")
                     : plain(200, "qx40-exporter is ready.");
  }
  if (reloading) {
    return reload();
  }
  return {200, "text/html; charset=utf-8", landingPage(*config_.current()), {}};
}

HttpResponse ExporterService::probe(const HttpRequest &request, WorkerExchange &exchange) {
  const auto start = std::chrono::steady_clock::now();
  const std::vector<std::string_view> targets = request.arguments("target");
  if (targets.size() != 1 || targets.front().empty()) {
    return plain(400, targets.size() > 1
                          ? "more than one target: give one target=NAME"
                          : "no target: give target=NAME, a module of the configuration");
  }
  const std::string_view name = targets.front();
  // Kept to the end of the probe, whatever a reload does meanwhile.
  const std::shared_ptr<const ExporterConfig> config = config_.current();
  const auto found = config->modules.find(name);
  if (found == config->modules.end()) {
    return plain(400, "unknown target: no module of that name in the configuration");
  }
  const ModuleConfig &module = found->second;

  const auto deadline =
      start + probeBudget(request.header("X-Prometheus-Scrape-Timeout-Seconds"), module.timeout);
  const ProbeFlights::Result result =
      flights_.probe(name, deadline, [&] { return probeModule(exchange.get(), module, deadline); });
  const device::CommandOutcome outcome =
      result ? result->outcome : device::CommandOutcome::exchangeFailed;
  const auto duration = std::chrono::steady_clock::now() - start;
  probeCounts_.count(outcome);

  std::vector<readings::InputReading> inputs;
  if (outcome == device::CommandOutcome::readingsReceived) {
    inputs = readings::readInputs(device::replyText(result->lines));
  }
  return {200, std::string(kExpositionContentType), probeExposition(outcome, inputs, duration), {}};
}

HttpResponse ExporterService::ownMetrics() const {
  return {200,
          std::string(kExpositionContentType),
          exporterExposition(version_, probeCounts_, turnedAway_, config_.reloadState(),
                             readProcessFigures()),
          {}};
}

std::optional<std::string> ExporterService::reloadFiles() {
  std::optional<std::string> failure = config_.reload();
  if (web_ != nullptr) {
    if (const auto webFailure = web_->reload()) {
      failure = failure ? *failure + "; " + *webFailure : *webFailure;
    }
  }
  return failure;
}

HttpResponse ExporterService::reload() {
  if (const auto failure = reloadFiles()) {
    return plain(500, "the configuration was not reloaded: " + *failure);
  }
  return plain(200, "configuration reloaded");
}

} // namespace exporter

/*
 * Answers the exporter's HTTP requests by looking up the path in a route table and calling the
 * member function found there. Each connection owns an exchange object, which is passed down with
 * each request but used only by probes. A probe takes the current configuration, runs or joins an
 * exchange with the module, and turns the outcome into metrics. Requests run alongside reloads and
 * the stop, so the shared state is either atomic, behind a mutex or held by a shared pointer.
 */
#include "exporter/exporter_service.h"

#include "exporter/exposition_writer.h"
#include "exporter/landing_page.h"
#include "exporter/probe_budget.h"
#include "exporter/probe_exposition.h"
#include "readings/reading_extraction.h"

#include <algorithm>

namespace exporter {
namespace {

constexpr std::string_view kPlainText = "text/plain; charset=utf-8";

// Adds the final newline itself, so callers pass the text without one.
HttpResponse plain(unsigned status, std::string body) {
  return {status, std::string(kPlainText), std::move(body) + '\n', {}};
}

// Ties one connection to its own exchange object. It refers to the service and to the service's
// roll of exchanges, so the service must outlive it.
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

// The configuration sources are kept by reference and pointer and must outlive the service. The
// reload state can start as successful because a ConfigSource exists only once its file has
// loaded.
ExporterService::ExporterService(ConfigSource &config, std::string version, WebConfigSource *web,
                                 process::LogLine log)
    : config_(config), web_(web), log_(std::move(log)),
      version_(std::move(version)), reloadState_{true, std::chrono::system_clock::now()} {}

std::unique_ptr<HttpConnection> ExporterService::connect() {
  return std::make_unique<ProbeConnection>(*this, exchanges_);
}

void ExporterService::stopping() {
  // Set before the exchanges are cancelled, so that /-/ready already answers 503 while they are
  // ending.
  stopping_ = true;
  exchanges_.cancelAll();
}

void ExporterService::turnedAway(TurnedAway why) {
  turnedAway_.count(why);
}

// Every endpoint once: what is not here is a 404, and each takes its methods only.
struct ExporterService::Route {
  std::string_view path;
  std::string_view shown; // in the 404's list
  bool postOnly;          // else GET and HEAD (the server sends the head only)
  HttpResponse (ExporterService::*answer)(const HttpRequest &, WorkerExchange &);
};

// The order here is the order of the list in the 404 text. The size must match the entries: one
// too few would leave a route with an empty path and a null handler.
const std::array<ExporterService::Route, 6> ExporterService::kRoutes{{
    {"/probe", "/probe?target=NAME", false, &ExporterService::probe},
    {"/metrics", "/metrics", false, &ExporterService::ownMetrics},
    {"/", "/", false, &ExporterService::landing},
    {"/-/healthy", "/-/healthy", false, &ExporterService::healthy},
    {"/-/ready", "/-/ready", false, &ExporterService::ready},
    {"/-/reload", "/-/reload", true, &ExporterService::reload},
}};

HttpResponse ExporterService::handle(const HttpRequest &request, WorkerExchange &exchange) {
  // The whole path is compared, so "/metrics/" is not "/metrics" and gets the 404.
  const auto route = std::ranges::find(kRoutes, request.path, &Route::path);
  if (route == kRoutes.end()) {
    std::string list;
    for (std::size_t i = 0; i < kRoutes.size(); ++i) {
      // Nothing goes before the first entry, " and " before the last and ", " before the others,
      // which gives "/probe?target=NAME, /metrics, /, /-/healthy, /-/ready and /-/reload".
      list += i == 0 ? "" : i + 1 == kRoutes.size() ? " and " : ", ";
      list += kRoutes[i].shown;
    }
    return plain(404, "not found: the endpoints are " + list);
  }
  const bool allowed = route->postOnly ? request.method == "POST"
                                       : request.method == "GET" || request.method == "HEAD";
  if (!allowed) {
    HttpResponse response = plain(405, std::string(route->path) + " takes " +
                                           (route->postOnly ? "POST only" : "GET or HEAD only"));
    // HTTP requires a 405 to name the methods that are allowed.
    response.headers.emplace_back("Allow", route->postOnly ? "POST" : "GET, HEAD");
    return response;
  }
  return (this->*route->answer)(request, exchange);
}

HttpResponse ExporterService::landing(const HttpRequest &, WorkerExchange &) {
  // The temporary shared pointer lives to the end of this statement, so a reload cannot free the
  // configuration while the page is built.
  return {200, "text/html; charset=utf-8", landingPage(*config_.current()), {}};
}

HttpResponse ExporterService::healthy(const HttpRequest &, WorkerExchange &) {
  return plain(200, "qx40-exporter is healthy.");
}

HttpResponse ExporterService::ready(const HttpRequest &, WorkerExchange &) {
  // A configuration is loaded before the server starts, so only stopping makes it unready.
  return stopping_ ? plain(503, "qx40-exporter is stopping.")
                   : plain(200, "qx40-exporter is ready.");
}

HttpResponse ExporterService::probe(const HttpRequest &request, WorkerExchange &exchange) {
  // Taken before anything else, so that both the deadline and the reported duration include the
  // time spent waiting for a shared exchange.
  const auto start = std::chrono::steady_clock::now();
  const std::vector<std::string_view> targets = request.arguments("target");
  // "target=" alone yields one empty argument, which is answered like a missing one. A repeated
  // target is refused, not reduced to its first value.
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
  // This reference points into `config`, which must stay alive as long as it is used.
  const ModuleConfig &module = found->second;

  // A fixed point in time, not a length: with a budget of 5 s, an exchange that starts 1 s into
  // the request has 4 s left.
  const auto deadline =
      start + probeBudget(request.header("X-Prometheus-Scrape-Timeout-Seconds"), module.timeout);
  // Probes of one module can share an exchange. The log line is written inside the callback, so it
  // appears once for each exchange made and not for each request that shares it.
  const ProbeFlights::Result result = flights_.probe(name, deadline, [&] {
    ProbeResult probed = probeModule(exchange.get(), module, deadline);
    if (probed.passed != device::PassedLimit::none && log_) {
      log_("module " + std::string(name) + ": probe failed, " +
           module_config::limitPassedText(module, probed.passed));
    }
    return probed;
  });
  // An empty result counts as a failed exchange. The result is read again below only when readings
  // were received, which implies that there is one.
  const device::CommandOutcome outcome =
      result ? result->outcome : device::CommandOutcome::exchangeFailed;
  const auto duration = std::chrono::steady_clock::now() - start;
  // Counted for each request that gets this far, also when it shared an exchange; requests refused
  // with 400 are not counted.
  probeCounts_.count(outcome);

  std::vector<readings::InputReading> inputs;
  if (outcome == device::CommandOutcome::readingsReceived) {
    inputs = readings::readInputs(device::replyText(result->lines));
  }
  // A failed probe is still a 200: the outcome is told in the metrics, with no input readings.
  return {200, std::string(kExpositionContentType), probeExposition(outcome, inputs, duration), {}};
}

HttpResponse ExporterService::ownMetrics(const HttpRequest &, WorkerExchange &) {
  ReloadState reload;
  {
    // Copied under the lock so that the flag and the time belong together; the process figures are
    // read and the text is built after it is released.
    const std::lock_guard lock(stateMutex_);
    reload = reloadState_;
  }
  return {200,
          std::string(kExpositionContentType),
          exporterExposition(version_, probeCounts_, turnedAway_, reload, readProcessFigures()),
          {}};
}

std::optional<std::string> ExporterService::reloadFiles() {
  const std::lock_guard reloading(reloading_);
  // The web configuration is tried even when this one fails, and two failures are joined as
  // "first; second". The two load separately, so one can take its new contents while the other
  // keeps its old ones.
  std::optional<std::string> failure = config_.reload();
  if (web_ != nullptr) {
    if (const auto webFailure = web_->reload()) {
      failure = failure ? *failure + "; " + *webFailure : *webFailure;
    }
  }
  // Taken only once the files have been read, so /metrics does not wait for them. A failure leaves
  // the time of the last success as it was.
  const std::lock_guard lock(stateMutex_);
  reloadState_.lastReloadSuccessful = !failure;
  if (!failure) {
    reloadState_.lastSuccess = std::chrono::system_clock::now();
  }
  return failure;
}

HttpResponse ExporterService::reload(const HttpRequest &, WorkerExchange &) {
  if (const auto failure = reloadFiles()) {
    return plain(500, "the configuration was not reloaded: " + *failure);
  }
  return plain(200, "configuration reloaded");
}

} // namespace exporter

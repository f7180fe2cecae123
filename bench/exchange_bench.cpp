// One whole exchange of the realistic status document from a loopback server, a new connection
// each time: ours (an exchange object kept from call to call, and the free function that makes
// its own), libcurl, and the bare-socket floor, against the same server.

#include "curl_get.h"
#include "device/request.h"
#include "device/status_exchange.h"
#include "device/url_parts.h"
#include "scripted_server.h"
#include "socket_floor.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <curl/curl.h>
#include <string>

namespace {

namespace ts = testsupport;

// Serves the document with its length to every connection, one after the other, and then
// closes; stops by itself well after any benchmark run.
class DocumentServer {
public:
  DocumentServer()
      : server_({ts::send(ts::httpReply(ts::statusDocument()))},
                {.deadline = std::chrono::seconds(120)}),
        url_("http://127.0.0.1:" + std::to_string(server_.port()) + "/current_state.xml?pw=pelto") {
  }

  std::uint16_t port() const { return server_.port(); }
  const std::string &url() const { return url_; }

private:
  ts::ScriptedServer server_;
  std::string url_;
};

void setDocumentBytes(benchmark::State &state) {
  static const auto size = static_cast<std::int64_t>(ts::statusDocument().size());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * size);
}

void ExchangeOurs(benchmark::State &state) {
  const DocumentServer server;
  for (auto _ : state) {
    device::ReplyLines lines;
    if (!device::getStatusDocument(server.url(), lines)) {
      state.SkipWithError("getStatusDocument failed");
      break;
    }
    benchmark::DoNotOptimize(lines.text().data());
  }
  setDocumentBytes(state);
}

void ExchangeOursReused(benchmark::State &state) {
  const DocumentServer server;
  device::StatusExchange exchange;
  for (auto _ : state) {
    device::ReplyLines lines;
    if (!exchange.getStatusDocument(server.url(), lines)) {
      state.SkipWithError("getStatusDocument failed");
      break;
    }
    benchmark::DoNotOptimize(lines.text().data());
  }
  setDocumentBytes(state);
}

void ExchangeCurl(benchmark::State &state) {
  const DocumentServer server;
  for (auto _ : state) {
    const auto body = bench::curlGet(server.url());
    if (!body) {
      state.SkipWithError("curl failed");
      break;
    }
    benchmark::DoNotOptimize(body->data());
  }
  setDocumentBytes(state);
}

void ExchangeFloor(benchmark::State &state) {
  const DocumentServer server;
  const std::string request = device::composeRequest(device::splitUrl(server.url()));
  for (auto _ : state) {
    const long long got = bench::bareSocketGet(server.port(), request);
    if (got <= 0) {
      state.SkipWithError("bare socket read failed");
      break;
    }
    benchmark::DoNotOptimize(got);
  }
  setDocumentBytes(state);
}

BENCHMARK(ExchangeOurs)->Unit(benchmark::kMicrosecond);
BENCHMARK(ExchangeOursReused)->Unit(benchmark::kMicrosecond);
BENCHMARK(ExchangeCurl)->Unit(benchmark::kMicrosecond);
BENCHMARK(ExchangeFloor)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv) {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  curl_global_cleanup();
  return 0;
}

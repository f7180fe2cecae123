// One fetch of a large until-close body from an in-process loopback server, for a whole-process
// run under /usr/bin/time -v (peak memory). Prints the client's time for the fetch.
//
//   qx40_bench_large_body <ours-body|ours-lines|curl> <MiB>
//
// ours-body:  our reader up to the complete body (no reply lines)
// ours-lines: the whole getStatusDocument call, reply lines included
// curl:       libcurl writing the body into memory

#include "bench_texts.h"
#include "curl_get.h"
#include "device/reply_reader.h"
#include "device/request.h"
#include "device/socket_source.h"
#include "device/status_exchange.h"
#include "device/url_parts.h"
#include "scripted_server.h"
#include "streaming_server.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <curl/curl.h>
#include <optional>
#include <string>
#include <string_view>

namespace {

// What a fetch got; kept until the time is taken, so freeing it is not counted.
struct Fetched {
  std::optional<std::string> body;
  device::ReplyLines lines;
};

// Our reader, up to the complete body: the exchange without the reply lines.
bool oursBody(const std::string &url, Fetched &fetched) {
  const device::UrlParts parts = device::splitUrl(url);
  device::SocketSource connection(device::kDataWait);
  if (!connection.connect(parts.host, parts.port) ||
      !connection.send(device::composeRequest(parts))) {
    return false;
  }
  fetched.body = device::readReplyBody(connection);
  return fetched.body.has_value();
}

bool oursLines(const std::string &url, Fetched &fetched) {
  return device::getStatusDocument(url, fetched.lines);
}

bool curlBody(const std::string &url, Fetched &fetched) {
  fetched.body = bench::curlGet(url);
  return fetched.body.has_value();
}

// About 1 MiB of whole copies of the document, so the body repeats it without a seam.
std::string documentBlock() {
  const std::size_t size = testsupport::statusDocument().size();
  return bench::repeatedDocument((1024 * 1024 / size + 1) * size);
}

} // namespace

int main(int argc, char *argv[]) {
  const std::string_view client = argc == 3 ? argv[1] : "";
  const long mebibytes = argc == 3 ? std::strtol(argv[2], nullptr, 10) : 0;
  bool (*fetch)(const std::string &, Fetched &) = nullptr;
  if (client == "ours-body") {
    fetch = oursBody;
  } else if (client == "ours-lines") {
    fetch = oursLines;
  } else if (client == "curl") {
    fetch = curlBody;
  }
  if (fetch == nullptr || mebibytes <= 0) {
    std::fprintf(stderr, "usage: %s <ours-body|ours-lines|curl> <MiB>\n", argv[0]);
    return 2;
  }
  curl_global_init(CURL_GLOBAL_DEFAULT);
  const std::size_t bodySize = static_cast<std::size_t>(mebibytes) * 1024 * 1024;
  bench::StreamingServer server(documentBlock(), bodySize);
  const std::string url =
      "http://127.0.0.1:" + std::to_string(server.port()) + "/current_state.xml?pw=pelto";

  const auto start = std::chrono::steady_clock::now();
  Fetched result;
  const bool fetched = fetch(url, result);
  const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
  curl_global_cleanup();
  if (!fetched) {
    std::fprintf(stderr, "%s: the fetch failed\n", argv[0]);
    return 1;
  }
  std::printf("client=%s mib=%ld ms=%.3f\n", argv[1], mebibytes, took.count());
  return 0;
}

// One fetch of a large until-close body from an in-process loopback server, for a whole-process
// run. Prints the client's time for the fetch, the resident size before it and the peak after it.
//
//   qx40_bench_large_body <floor|curl|ours-lines> <MiB> [crlf|lf|empty]
//
// floor:      a bare socket that keeps every byte in one block grown by realloc, parsing nothing
// curl:       libcurl writing the body into memory
// ours-lines: the whole getStatusDocument call, the reply lines split as the body arrives
//
// The body repeats the status document with CR LF lines (crlf, the default) or LF lines (lf), or
// is nothing but CR LF (empty: every line empty).

#include "curl_get.h"
#include "device/request.h"
#include "device/status_exchange.h"
#include "device/url_parts.h"
#include "scripted_server.h"
#include "socket_floor.h"
#include "streaming_server.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <curl/curl.h>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

namespace {

// What a fetch got; kept until the time and the peak are taken, so freeing it is not counted.
struct Fetched {
  std::optional<std::string> curlBody;
  std::optional<bench::ReceivedBytes> floorBytes;
  device::ReplyLines lines;
};

std::string requestFor(const std::string &url) {
  return device::composeRequest(device::splitUrl(url));
}

bool floorBody(const std::string &url, std::uint16_t port, Fetched &fetched) {
  fetched.floorBytes = bench::bareSocketReceive(port, requestFor(url));
  return fetched.floorBytes.has_value();
}

bool curlBody(const std::string &url, std::uint16_t, Fetched &fetched) {
  fetched.curlBody = bench::curlGet(url);
  return fetched.curlBody.has_value();
}

bool oursLines(const std::string &url, std::uint16_t, Fetched &fetched) {
  return device::getStatusDocument(url, fetched.lines);
}

// About 1 MiB of whole copies of `piece`, so the body repeats it without a seam.
std::string block(const std::string &piece) {
  std::string text;
  while (text.size() < 1024 * 1024) {
    text += piece;
  }
  return text;
}

std::optional<std::string> shapeBlock(std::string_view shape) {
  std::string document = testsupport::statusDocument();
  if (shape == "crlf") {
    return block(document);
  }
  if (shape == "lf") {
    document.erase(std::remove(document.begin(), document.end(), '\r'), document.end());
    return block(document);
  }
  if (shape == "empty") {
    return block("\r\n");
  }
  return std::nullopt;
}

// A field of /proc/self/status in KiB ("VmRSS", "VmHWM").
long statusKib(std::string_view field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with(field) && line.size() > field.size() && line[field.size()] == ':') {
      return std::strtol(line.c_str() + field.size() + 1, nullptr, 10);
    }
  }
  return -1;
}

} // namespace

int main(int argc, char *argv[]) {
  const std::string_view client = argc >= 3 ? argv[1] : "";
  const long mebibytes = argc >= 3 ? std::strtol(argv[2], nullptr, 10) : 0;
  const std::string_view shape = argc >= 4 ? argv[3] : "crlf";
  bool (*fetch)(const std::string &, std::uint16_t, Fetched &) = nullptr;
  if (client == "floor") {
    fetch = floorBody;
  } else if (client == "curl") {
    fetch = curlBody;
  } else if (client == "ours-lines") {
    fetch = oursLines;
  }
  const std::optional<std::string> bodyBlock = shapeBlock(shape);
  if (fetch == nullptr || mebibytes <= 0 || argc > 4 || !bodyBlock) {
    std::fprintf(stderr, "usage: %s <floor|curl|ours-lines> <MiB> [crlf|lf|empty]\n", argv[0]);
    return 2;
  }
  curl_global_init(CURL_GLOBAL_DEFAULT);
  const std::size_t bodySize = static_cast<std::size_t>(mebibytes) * 1024 * 1024;
  bench::StreamingServer server(*bodyBlock, bodySize);
  const std::string url =
      "http://127.0.0.1:" + std::to_string(server.port()) + "/current_state.xml?pw=pelto";

  const long residentBefore = statusKib("VmRSS");
  const auto start = std::chrono::steady_clock::now();
  Fetched result;
  const bool fetched = fetch(url, server.port(), result);
  const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
  const long peak = statusKib("VmHWM");
  curl_global_cleanup();
  if (!fetched) {
    std::fprintf(stderr, "%s: the fetch failed\n", argv[0]);
    return 1;
  }
  std::printf("client=%s mib=%ld shape=%.*s ms=%.3f rss_before_kib=%ld peak_kib=%ld\n", argv[1],
              mebibytes, static_cast<int>(shape.size()), shape.data(), took.count(), residentBefore,
              peak);
  return 0;
}

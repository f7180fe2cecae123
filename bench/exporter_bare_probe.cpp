// The bare exchange that a probe of qx40-exporter wraps: getStatusDocument and readInputs on one
// reused StatusExchange, nothing else, against the same simulated site as the exporter in the
// same run. Prints the process's CPU seconds per exchange, the figure the exporter's is set
// against.
//
//   qx40_bench_exporter_bare_probe PORTS_FILE EXCHANGES
//
// PORTS_FILE holds one module port per line (127.0.0.1, password "pelto"); the exchanges go
// round the modules in order.

#include "device/reply_lines.h"
#include "device/status_exchange.h"
#include "readings/reading_extraction.h"

#include <charconv>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

double cpuSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval &t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

} // namespace

int main(int argc, char **argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s PORTS_FILE EXCHANGES\n", argv[0]);
    return 64;
  }
  std::vector<std::string> urls;
  std::ifstream ports(argv[1]);
  for (std::string port; std::getline(ports, port);) {
    urls.push_back("http://127.0.0.1:" + port + "/current_state.xml?pw=pelto");
  }
  const std::string_view countText = argv[2];
  long exchanges = 0;
  std::from_chars(countText.data(), countText.data() + countText.size(), exchanges);
  if (urls.empty() || exchanges <= 0) {
    std::fprintf(stderr, "no ports, or no exchanges\n");
    return 64;
  }

  device::StatusExchange exchange;
  device::ReplyLines lines;
  std::size_t inputs = 0;
  long failed = 0;
  const double cpuBefore = cpuSeconds();
  const auto wallBefore = std::chrono::steady_clock::now();
  for (long i = 0; i < exchanges; ++i) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    if (exchange.getStatusDocument(urls[static_cast<std::size_t>(i) % urls.size()], lines,
                                   deadline)) {
      inputs += readings::readInputs(device::replyText(lines)).size();
    } else {
      ++failed;
    }
  }
  const double cpu = cpuSeconds() - cpuBefore;
  const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - wallBefore;
  std::printf("exchanges %ld failed %ld inputs %zu cpu_seconds %.6f wall_seconds %.6f\n", exchanges,
              failed, inputs, cpu, wall.count());
  return failed == 0 ? 0 : 1;
}

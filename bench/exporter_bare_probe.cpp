// The bare exchange that a probe of qx40-exporter wraps: getStatusDocument and readInputs on one
// reused StatusExchange, nothing else, against the same simulated site as the exporter in the
// same run. Prints the process's CPU seconds per exchange (and its user and system parts), the
// figure the exporter's is set against.
//
//   qx40_bench_exporter_bare_probe PORTS_FILE EXCHANGES [THREADS PAUSE_MS | PER_SECOND]
//
// PORTS_FILE holds one module port per line (127.0.0.1, password "pelto"); the exchanges go
// round the modules in order. By default one thread runs them back to back. With THREADS and
// PAUSE_MS, each of THREADS threads keeps its own StatusExchange and sleeps PAUSE_MS after each
// exchange, as the exporter's connection threads wait for Prometheus's next scrape: the same
// exchange, woken from sleep each time. With PER_SECOND, one thread sleeps until each exchange is
// due, PER_SECOND of them a second evenly apart, as the MQTT bridge's loop waits for its next
// poll.

#include "device/reply_lines.h"
#include "device/status_exchange.h"
#include "readings/reading_extraction.h"

#include <charconv>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace {

struct CpuSeconds {
  double user = 0;
  double system = 0;
};

CpuSeconds cpuSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval &t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  return {seconds(usage.ru_utime), seconds(usage.ru_stime)};
}

long number(std::string_view text) {
  long value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

struct Tally {
  std::size_t inputs = 0;
  long failed = 0;
};

// How a thread waits between its exchanges: not at all, `pause` after each, or until each is
// due, `period` apart from the round's start.
struct Pacing {
  std::chrono::milliseconds pause{0};
  std::chrono::nanoseconds period{0};
};

// Exchanges `first`, `first + step`, ... below `end`, paced by `pacing`.
Tally exchangeRound(const std::vector<std::string> &urls, long first, long step, long end,
                    Pacing pacing) {
  device::StatusExchange exchange;
  device::ReplyLines lines;
  Tally tally;
  const auto start = std::chrono::steady_clock::now();
  for (long i = first; i < end; i += step) {
    if (pacing.period.count() > 0) {
      std::this_thread::sleep_until(start + pacing.period * ((i - first) / step));
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    if (exchange.getStatusDocument(urls[static_cast<std::size_t>(i) % urls.size()], lines,
                                   deadline)) {
      tally.inputs += readings::readInputs(device::replyText(lines)).size();
    } else {
      ++tally.failed;
    }
    if (pacing.pause.count() > 0) {
      std::this_thread::sleep_for(pacing.pause);
    }
  }
  return tally;
}

} // namespace

int main(int argc, char **argv) {
  if (argc < 3 || argc > 5) {
    std::fprintf(stderr, "usage: %s PORTS_FILE EXCHANGES [THREADS PAUSE_MS | PER_SECOND]\n",
                 argv[0]);
    return 64;
  }
  std::vector<std::string> urls;
  std::ifstream ports(argv[1]);
  for (std::string port; std::getline(ports, port);) {
    urls.push_back("http://127.0.0.1:" + port + "/current_state.xml?pw=pelto");
  }
  const long exchanges = number(argv[2]);
  const long threads = argc == 5 ? number(argv[3]) : 1;
  const long perSecond = argc == 4 ? number(argv[3]) : 0;
  Pacing pacing;
  pacing.pause = std::chrono::milliseconds(argc == 5 ? number(argv[4]) : 0);
  if (urls.empty() || exchanges <= 0 || threads <= 0 || (argc == 4 && perSecond <= 0)) {
    std::fprintf(stderr, "no ports, no exchanges, no threads or no rate\n");
    return 64;
  }
  if (perSecond > 0) {
    pacing.period = std::chrono::nanoseconds(std::chrono::seconds(1)) / perSecond;
  }

  const CpuSeconds cpuBefore = cpuSeconds();
  const auto wallBefore = std::chrono::steady_clock::now();
  std::vector<Tally> tallies(static_cast<std::size_t>(threads));
  if (threads == 1) {
    tallies[0] = exchangeRound(urls, 0, 1, exchanges, pacing);
  } else {
    std::vector<std::thread> workers;
    for (long t = 0; t < threads; ++t) {
      workers.emplace_back([&, t] {
        tallies[static_cast<std::size_t>(t)] = exchangeRound(urls, t, threads, exchanges, pacing);
      });
    }
    for (std::thread &worker : workers) {
      worker.join();
    }
  }
  const CpuSeconds cpuAfter = cpuSeconds();
  const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - wallBefore;
  Tally total;
  for (const Tally &tally : tallies) {
    total.inputs += tally.inputs;
    total.failed += tally.failed;
  }
  const double user = cpuAfter.user - cpuBefore.user;
  const double system = cpuAfter.system - cpuBefore.system;
  std::printf("exchanges %ld failed %ld inputs %zu cpu_seconds %.6f user_seconds %.6f "
              "system_seconds %.6f wall_seconds %.6f\n",
              exchanges, total.failed, total.inputs, user + system, user, system, wall.count());
  return total.failed == 0 ? 0 : 1;
}

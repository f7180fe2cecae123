#include "password_flood.h"

#include <atomic>
#include <thread>
#include <vector>

namespace exporter_test {

FloodOutcome flood(int clients, std::chrono::milliseconds duration,
                   const std::function<bool(int)> &wrong, const std::function<bool()> &right) {
  std::atomic<bool> flooding = true;
  std::atomic<std::uint64_t> wrongTries = 0;
  std::atomic<std::uint64_t> wrongLetIn = 0;
  std::vector<std::thread> threads;
  for (int client = 0; client < clients; ++client) {
    threads.emplace_back([&, client] {
      do {
        wrongLetIn += wrong(client) ? 1 : 0;
        ++wrongTries;
      } while (flooding);
    });
  }
  FloodOutcome outcome;
  for (const auto until = std::chrono::steady_clock::now() + duration;
       outcome.rightTries == 0 || std::chrono::steady_clock::now() < until; ++outcome.rightTries) {
    outcome.rightRefused += right() ? 0 : 1;
  }
  flooding = false;
  for (std::thread &thread : threads) {
    thread.join();
  }
  outcome.wrongTries = wrongTries;
  outcome.wrongLetIn = wrongLetIn;
  return outcome;
}

} // namespace exporter_test

#pragma once

#include "exporter/module_probe.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace exporter {

// At most one exchange with a module at a time: a probe of a module whose exchange is running
// waits for that exchange and reports its result. Nothing outlives the probes that report it.
class ProbeFlights {
public:
  using Result = std::shared_ptr<const ProbeResult>;

  // The result of `exchange`, run by this call when no exchange with the module `name` is
  // running; otherwise the running one's. A probe that joins waits until `deadline` at most,
  // and gets nothing when the exchange has not ended by then.
  Result probe(std::string_view name, std::chrono::steady_clock::time_point deadline,
               const std::function<ProbeResult()> &exchange);

  // Called with the module's name whenever a probe starts waiting on a running exchange, under
  // the flights' lock (so it must not probe): a test knows then that the probe has joined.
  void observeJoins(std::function<void(std::string_view)> observer);

private:
  struct Flight {
    std::condition_variable landed;
    bool done = false;
    Result result;
  };

  Result join(std::unique_lock<std::mutex> &lock, const std::shared_ptr<Flight> &flight,
              std::chrono::steady_clock::time_point deadline);
  void land(std::string_view name, const std::shared_ptr<Flight> &flight, Result result);

  std::mutex mutex_;
  std::map<std::string, std::shared_ptr<Flight>, std::less<>> flights_; // the running ones
  std::function<void(std::string_view)> joinObserver_;
};

} // namespace exporter

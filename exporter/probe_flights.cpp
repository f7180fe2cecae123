/*
 * Shares one running exchange among the probes that ask for the same module. The first probe
 * registers a Flight, runs the exchange without the lock and lands it; later ones wait on that
 * Flight. mutex_ guards the map, the observer and the fields of each Flight.
 */
#include "exporter/probe_flights.h"

namespace exporter {

ProbeFlights::Result ProbeFlights::probe(std::string_view name,
                                         std::chrono::steady_clock::time_point deadline,
                                         const std::function<ProbeResult()> &exchange) {
  std::unique_lock lock(mutex_);
  if (const auto running = flights_.find(name); running != flights_.end()) {
    // A copy of the pointer, because land() erases the map entry while joined probes still need
    // the Flight.
    const std::shared_ptr<Flight> flight = running->second;
    if (joinObserver_) {
      joinObserver_(name);
    }
    return join(lock, flight, deadline);
  }
  const auto flight = std::make_shared<Flight>();
  flights_.emplace(std::string(name), flight);
  // Registering came first, so no second exchange with this module can start; unlocking now lets
  // probes of other modules go on meanwhile.
  lock.unlock();

  Result result;
  try {
    result = std::make_shared<const ProbeResult>(exchange());
  } catch (...) {
    // Landing with null wakes the waiting probes and frees the name; the exception goes to this
    // caller only.
    land(name, flight, nullptr);
    throw;
  }
  land(name, flight, result);
  return result;
}

void ProbeFlights::observeJoins(std::function<void(std::string_view)> observer) {
  const std::lock_guard lock(mutex_);
  joinObserver_ = std::move(observer);
}

ProbeFlights::Result ProbeFlights::join(std::unique_lock<std::mutex> &lock,
                                        const std::shared_ptr<Flight> &flight,
                                        std::chrono::steady_clock::time_point deadline) {
  // Waiting releases the lock, which land() needs to set `done`.
  flight->landed.wait_until(lock, deadline, [&] { return flight->done; });
  return flight->done ? flight->result : nullptr;
}

void ProbeFlights::land(std::string_view name, const std::shared_ptr<Flight> &flight,
                        Result result) {
  {
    const std::lock_guard lock(mutex_);
    flight->done = true;
    flight->result = std::move(result);
    flights_.erase(flights_.find(name));
  }
  flight->landed.notify_all();
}

} // namespace exporter

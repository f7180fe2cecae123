#pragma once

#include "device/command_outcome.h"
#include "exporter/process_figures.h"
#include "exporter/turned_away.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace exporter {

// The reloads of the configuration and the web configuration together.
struct ReloadState {
  bool lastReloadSuccessful = true;
  std::chrono::system_clock::time_point lastSuccess; // the start counts as one
};

// Probes served, by outcome; any thread may count.
class ProbeCounts {
public:
  void count(device::CommandOutcome outcome);
  std::uint64_t of(device::CommandOutcome outcome) const;

private:
  std::array<std::atomic<std::uint64_t>, 4> counts_{};
};

// Connections the server turned away, by why; any thread may count.
class TurnedAwayCounts {
public:
  void count(TurnedAway why);
  std::uint64_t of(TurnedAway why) const;

private:
  std::array<std::atomic<std::uint64_t>, 2> counts_{};
};

// The exporter's own metrics: build, probes, connections turned away, reloads and the process.
std::string exporterExposition(std::string_view version, const ProbeCounts &probes,
                               const TurnedAwayCounts &turnedAway, const ReloadState &reload,
                               const std::optional<ProcessFigures> &process);

} // namespace exporter

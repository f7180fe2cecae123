/*
 * Keeps the probe counters and writes the exporter's own metrics as one text. Probes add to the
 * counters from their own threads, and a scrape reads them without a lock. Each metric family is
 * announced first and its samples follow, so the two calls must stay in that order.
 */
#include "exporter/exporter_metrics.h"

#include "exporter/exposition_writer.h"
#include "exporter/probe_exposition.h"

namespace exporter {

void ProbeCounts::count(device::CommandOutcome outcome) {
  // The outcome's numeric value is the index, so it must stay below the array's size of 4. Relaxed
  // order is enough, since each counter stands alone and no other data is published through it.
  counts_[static_cast<std::size_t>(outcome)].fetch_add(1, std::memory_order_relaxed);
}

std::uint64_t ProbeCounts::of(device::CommandOutcome outcome) const {
  return counts_[static_cast<std::size_t>(outcome)].load(std::memory_order_relaxed);
}

std::string exporterExposition(std::string_view version, const ProbeCounts &probes,
                               const ReloadState &reload,
                               const std::optional<ProcessFigures> &process) {
  ExpositionWriter writer;
  writer.family("qx40_exporter_build_info", "gauge",
                "The exporter's version, as a label; always 1.");
  writer.sample(1, {{"version", version}});
  writer.family("qx40_exporter_probes_total", "counter", "Probes served, by their outcome.");
  // Each outcome listed gets a sample even at zero, so its series exists before the first such
  // probe. The counters are read one after another, so a probe that ends meanwhile may show in one
  // and not in another.
  for (const device::CommandOutcome outcome : kProbeOutcomes) {
    writer.sample(static_cast<double>(probes.of(outcome)), {{"outcome", outcomeLabel(outcome)}});
  }
  writer.family("qx40_exporter_config_last_reload_successful", "gauge",
                "Whether the last load of the configuration file succeeded (1) or not (0).");
  writer.sample(reload.lastReloadSuccessful ? 1 : 0);
  writer.family("qx40_exporter_config_last_reload_success_timestamp_seconds", "gauge",
                "When the configuration file last loaded, in seconds since the Unix epoch.");
  // A duration in double keeps the fraction: 1500 ms after the epoch is written as 1.5.
  writer.sample(std::chrono::duration<double>(reload.lastSuccess.time_since_epoch()).count());
  // Without process figures the whole group is left out instead of being shown as zeros; the
  // descriptor maximum can be missing on its own.
  if (process) {
    writer.family("process_cpu_seconds_total", "counter",
                  "Total user and system CPU time spent in seconds.");
    writer.sample(process->cpuSeconds);
    if (process->maxDescriptors) {
      writer.family("process_max_fds", "gauge", "Maximum number of open file descriptors.");
      writer.sample(*process->maxDescriptors);
    }
    writer.family("process_open_fds", "gauge", "Number of open file descriptors.");
    writer.sample(process->openDescriptors);
    writer.family("process_resident_memory_bytes", "gauge", "Resident memory size in bytes.");
    writer.sample(process->residentBytes);
    writer.family("process_start_time_seconds", "gauge",
                  "Start time of the process since unix epoch in seconds.");
    writer.sample(process->startTimeSeconds);
    writer.family("process_virtual_memory_bytes", "gauge", "Virtual memory size in bytes.");
    writer.sample(process->virtualBytes);
  }
  return std::move(writer).text();
}

} // namespace exporter

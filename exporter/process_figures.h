#pragma once

#include <optional>
#include <string_view>

namespace exporter {

// The process's own figures, as /proc gives them (Linux).
struct ProcessFigures {
  double cpuSeconds = 0; // user and system
  double residentBytes = 0;
  double openDescriptors = 0;
  double startTimeSeconds = 0; // since the Unix epoch
  double virtualBytes = 0;
  std::optional<double> maxDescriptors; // the soft limit; nothing when there is none
};

// Nothing when /proc cannot be read. Never throws.
std::optional<ProcessFigures> readProcessFigures();

// From the text of /proc/self/stat, the clock ticks per second, the page size and the boot time
// (seconds since the epoch); nothing when the text is not what Linux writes.
std::optional<ProcessFigures> figuresFromStat(std::string_view stat, long ticksPerSecond,
                                              long pageSize, double bootTime);

} // namespace exporter

#pragma once

#include "process/log_line.h"

#include <chrono>
#include <mutex>
#include <string>

namespace exporter {

// Passes at most `perMinute` lines a minute of what `source` says, so that clients cannot fill
// the log with lines about their own connections; the first line of a later minute is preceded
// by how many were held back.
class ThrottledLog {
public:
  ThrottledLog(process::LogLine log, std::string source, unsigned perMinute);
  void operator()(std::string_view line);

private:
  const process::LogLine log_;
  const std::string source_;
  const unsigned perMinute_;
  std::mutex mutex_;
  std::chrono::steady_clock::time_point windowStart_{};
  unsigned passed_ = 0;
  unsigned long long held_ = 0;
};

} // namespace exporter

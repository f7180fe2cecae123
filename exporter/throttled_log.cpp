/*
 * Limits log lines by counting them in windows; a new window opens with the first line that comes
 * a minute or more after the last one opened.
 */
#include "exporter/throttled_log.h"

namespace exporter {

ThrottledLog::ThrottledLog(process::LogLine log, std::string source, unsigned perMinute)
    : log_(std::move(log)), source_(std::move(source)), perMinute_(perMinute) {}

void ThrottledLog::operator()(std::string_view line) {
  const auto now = std::chrono::steady_clock::now();
  const std::lock_guard lock(mutex_);
  if (now - windowStart_ >= std::chrono::minutes(1)) {
    // Written only when a later line opens a window, and not counted against the limit. With
    // perMinute_ at 3, five lines in one window pass three and hold two.
    if (held_ != 0) {
      log_(std::to_string(held_) + " more lines of " + source_ + " in the last minute not shown");
    }
    windowStart_ = now;
    passed_ = 0;
    held_ = 0;
  }
  if (passed_ < perMinute_) {
    ++passed_;
    log_(line);
  } else {
    ++held_;
  }
}

} // namespace exporter

#pragma once

#include "exporter/turned_away.h"
#include "process/log_line.h"

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>

namespace exporter {

// Keeps one client from holding every connection: a connection must deliver a complete
// request within `requestDeadline` of connecting, and on a kept-alive connection within
// `requestDeadline` of the request's first byte (as the system counts the bytes received);
// otherwise it is closed. Silence between requests is the server's idle timeout's business,
// and so is a piece of a request that came in one packet with the one before and nothing after.
// Past `connections` open, a new one is refused. Each one turned away is counted, and logged at
// most once a minute.
class ConnectionGuard {
public:
  using Count = std::function<void(TurnedAway)>;
  ConnectionGuard(unsigned connections, std::chrono::milliseconds requestDeadline,
                  process::LogLine log, Count count);
  ~ConnectionGuard();
  ConnectionGuard(const ConnectionGuard &) = delete;
  ConnectionGuard &operator=(const ConnectionGuard &) = delete;

  // A connection accepted but not yet taken on: whether to take it.
  bool admit();
  // `connection` stands for it until closed; `fd` is its socket, shut down when it is late.
  void opened(const void *connection, int fd);
  void requestIn(const void *connection); // its request is in: no deadline while it is answered
  void answered(const void *connection);  // the reply is out: idle until the next request
  void closed(const void *connection);

private:
  using Clock = std::chrono::steady_clock;
  enum class Phase { awaitingRequest, serving, idle, cut };
  struct Watched {
    int fd;
    Phase phase;
    Clock::time_point since;
    std::uint64_t bytesIn = 0; // received by the time its last request was in
  };

  std::optional<int> socketOf(const void *connection);
  void watch();
  void cutIfLateLocked(Watched &each, Clock::time_point now);
  void turnAwayLocked(TurnedAway why, Clock::time_point now);
  void logLocked(Clock::time_point now);

  const unsigned connections_;
  const std::chrono::milliseconds deadline_;
  const process::LogLine log_;
  const Count count_;

  std::mutex mutex_;
  std::condition_variable stop_;
  bool stopping_ = false;
  std::unordered_map<const void *, Watched> open_;
  std::size_t cut_ = 0; // of those open, the ones shut down and closing
  std::array<std::uint64_t, 2> unlogged_{};
  Clock::time_point nextLog_{};
  std::thread watcher_;
};

} // namespace exporter

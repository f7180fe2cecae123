#include "exporter/connection_guard.h"

#include <algorithm>
#include <cstddef>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <vector>

namespace exporter {
namespace {

using namespace std::chrono_literals;

constexpr auto kLogInterval = 1min;

// What the peer has sent on the socket so far, or nothing when the system does not say.
std::optional<std::uint64_t> bytesReceived(int fd) {
  tcp_info info{};
  socklen_t size = sizeof info;
  if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &size) != 0 ||
      size < offsetof(tcp_info, tcpi_bytes_received) + sizeof info.tcpi_bytes_received) {
    return std::nullopt;
  }
  return info.tcpi_bytes_received;
}

std::string seconds(std::chrono::milliseconds duration) {
  const auto whole = duration.count() / 1000;
  const auto tenths = duration.count() % 1000 / 100;
  std::string text = std::to_string(whole);
  if (tenths != 0) {
    text += '.';
    text += std::to_string(tenths);
  }
  text += " s";
  return text;
}

} // namespace

ConnectionGuard::ConnectionGuard(unsigned connections, std::chrono::milliseconds requestDeadline,
                                 process::LogLine log, Count count)
    : connections_(connections), deadline_(requestDeadline), log_(std::move(log)),
      count_(std::move(count)), watcher_([this] { watch(); }) {}

ConnectionGuard::~ConnectionGuard() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  stop_.notify_all();
  watcher_.join();
}

bool ConnectionGuard::admit() {
  const std::lock_guard lock(mutex_);
  // A connection cut is as good as closed: its thread is on the way out.
  if (open_.size() - cut_ < connections_) {
    return true;
  }
  turnAwayLocked(TurnedAway::overLimit, Clock::now());
  return false;
}

void ConnectionGuard::opened(const void *connection, int fd) {
  const std::lock_guard lock(mutex_);
  open_.insert_or_assign(connection, Watched{fd, Phase::awaitingRequest, Clock::now()});
}

// The system is asked outside the lock: every connection's thread passes through here on each
// request, and a system call under the lock made them queue for it.
std::optional<int> ConnectionGuard::socketOf(const void *connection) {
  const std::lock_guard lock(mutex_);
  const auto found = open_.find(connection);
  if (found == open_.end() || found->second.phase == Phase::cut) {
    return std::nullopt;
  }
  return found->second.fd;
}

void ConnectionGuard::requestIn(const void *connection) {
  const auto fd = socketOf(connection);
  if (!fd) {
    return;
  }
  // What came after this is the next request, even while this one is answered.
  const std::uint64_t bytesIn = bytesReceived(*fd).value_or(0);
  const std::lock_guard lock(mutex_);
  if (const auto found = open_.find(connection);
      found != open_.end() && found->second.phase != Phase::cut) {
    found->second.phase = Phase::serving;
    found->second.bytesIn = bytesIn;
  }
}

void ConnectionGuard::answered(const void *connection) {
  const auto fd = socketOf(connection);
  if (!fd) {
    return;
  }
  const auto bytes = bytesReceived(*fd);
  const std::lock_guard lock(mutex_);
  if (const auto found = open_.find(connection);
      found != open_.end() && found->second.phase != Phase::cut) {
    Watched &each = found->second;
    if (bytes && *bytes == each.bytesIn) {
      each.phase = Phase::idle;
    } else {
      // The next request has begun (or the system cannot tell): it is due from now.
      each.phase = Phase::awaitingRequest;
      each.since = Clock::now();
    }
  }
}

void ConnectionGuard::closed(const void *connection) {
  // libmicrohttpd closes the socket after this, so it is never shut down once reused.
  const std::lock_guard lock(mutex_);
  if (const auto found = open_.find(connection); found != open_.end()) {
    cut_ -= found->second.phase == Phase::cut ? 1 : 0;
    open_.erase(found);
  }
}

// Looks often enough that a late connection goes within a tenth of the deadline past it.
void ConnectionGuard::watch() {
  const auto tick = std::clamp<std::chrono::milliseconds>(deadline_ / 10, 10ms, 1s);
  struct Asked {
    const void *connection;
    int fd;
    std::optional<std::uint64_t> bytes;
  };
  std::vector<Asked> idle;
  std::unique_lock lock(mutex_);
  while (!stop_.wait_for(lock, tick, [this] { return stopping_; })) {
    // The system is asked outside the lock, as on the request path: a thousand idle
    // connections would hold every request behind a thousand system calls.
    idle.clear();
    for (const auto &[connection, each] : open_) {
      if (each.phase == Phase::idle) {
        idle.push_back({connection, each.fd, std::nullopt});
      }
    }
    lock.unlock();
    for (Asked &each : idle) {
      each.bytes = bytesReceived(each.fd);
    }
    lock.lock();
    const auto now = Clock::now();
    for (const Asked &asked : idle) {
      // Closed, or served again, meanwhile: what was asked says nothing of it now.
      const auto found = open_.find(asked.connection);
      if (found != open_.end() && found->second.phase == Phase::idle &&
          found->second.fd == asked.fd && asked.bytes && *asked.bytes != found->second.bytesIn) {
        found->second.phase = Phase::awaitingRequest;
        found->second.since = now;
      }
    }
    for (auto &[connection, each] : open_) {
      cutIfLateLocked(each, now);
    }
    if (now >= nextLog_) {
      logLocked(now);
    }
  }
}

void ConnectionGuard::cutIfLateLocked(Watched &each, Clock::time_point now) {
  if (each.phase == Phase::awaitingRequest && now - each.since >= deadline_) {
    // Counted first, so that the count is there once the client sees the close. Its thread
    // sees the end of the stream and closes the connection.
    turnAwayLocked(TurnedAway::slowRequest, now);
    each.phase = Phase::cut;
    ++cut_;
    ::shutdown(each.fd, SHUT_RDWR);
  }
}

void ConnectionGuard::turnAwayLocked(TurnedAway why, Clock::time_point now) {
  try {
    count_(why);
  } catch (...) {
    // The count is lost, the connection is turned away all the same.
  }
  ++unlogged_[static_cast<std::size_t>(why)];
  if (now >= nextLog_) {
    logLocked(now);
  }
}

void ConnectionGuard::logLocked(Clock::time_point now) {
  const std::uint64_t overLimit = unlogged_[static_cast<std::size_t>(TurnedAway::overLimit)];
  const std::uint64_t slow = unlogged_[static_cast<std::size_t>(TurnedAway::slowRequest)];
  if (overLimit + slow == 0) {
    return;
  }
  unlogged_ = {};
  try {
    log_("connections turned away: " + std::to_string(overLimit + slow) + ", " +
         std::to_string(overLimit) + " over the limit of " + std::to_string(connections_) +
         " open and " + std::to_string(slow) + " with no complete request within " +
         seconds(deadline_) + " (said at most once a minute)");
  } catch (...) {
    // The metric has them.
  }
  nextLog_ = now + kLogInterval;
}

} // namespace exporter

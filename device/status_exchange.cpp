#include "device/status_exchange.h"

#include <asio/post.hpp>
#include <system_error>
#include <utility>

namespace device {

StatusExchange::StatusExchange(std::chrono::milliseconds dataWait) : dataWait_(dataWait) {}

bool StatusExchange::getStatusDocument(const std::string &url, ReplyLines &lines) {
  return exchange(url, lines, std::nullopt, {});
}

bool StatusExchange::getStatusDocument(const std::string &url, ReplyLines &lines,
                                       std::chrono::steady_clock::time_point deadline,
                                       ReplyLimits limits) {
  return exchange(url, lines, deadline, limits);
}

void StatusExchange::cancel() {
  cancelled_ = true;
  // Left in the queue when nothing runs: the next exchange sees the flag and never runs it.
  asio::post(io_, [this] {
    if (running_ != nullptr) {
      running_->cancel();
    }
  });
}

bool StatusExchange::exchange(const std::string &url, ReplyLines &lines,
                              std::optional<std::chrono::steady_clock::time_point> deadline,
                              ReplyLimits limits) {
  passed_ = PassedLimit::none;
  if (cancelled_) {
    return false;
  }
  std::optional<ReplyLines> received;
  try {
    AsyncStatusExchange running(io_, dataWait_);
    running_ = &running;
    bool ended = false;
    running.start(
        url, deadline,
        [&](std::optional<ReplyLines> reply) {
          received = std::move(reply);
          ended = true;
        },
        limits);
    // Bounded by the exchange itself: every step ends by its wait or the deadline. Only until
    // `done`: the ends of operations called off (a resolver may take its time to give up) are
    // dropped when the reactor runs next, or with it.
    io_.restart();
    while (!ended && io_.run_one() != 0) {
    }
    passed_ = running.passedLimit();
    running_ = nullptr;
  } catch (const std::system_error &) {
    // The system refused a resource (a descriptor): no exchange took place.
    running_ = nullptr;
    return false;
  } catch (...) {
    running_ = nullptr;
    throw;
  }
  if (!received) {
    return false;
  }
  lines = std::move(*received);
  return true;
}

bool getStatusDocument(const std::string &url, ReplyLines &lines,
                       std::chrono::milliseconds dataWait) {
  // The optional lets construction alone stand inside the try block, while the object stays usable
  // after it.
  std::optional<StatusExchange> exchange;
  try {
    exchange.emplace(dataWait);
  } catch (const std::system_error &) {
    // The system refused an event queue: no exchange took place.
    return false;
  }
  return exchange->getStatusDocument(url, lines);
}

} // namespace device

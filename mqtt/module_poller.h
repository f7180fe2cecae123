#pragma once

#include "device/async_exchange.h"
#include "device/command_outcome.h"
#include "mqtt/bridge_config.h"

#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>
#include <chrono>
#include <functional>

namespace mqtt {

// What one poll came to: the judgement, with readings the reply they are in, and how long the
// exchange took.
using PollDone = std::function<void(device::CommandOutcome, const device::ReplyLines &,
                                    std::chrono::milliseconds took)>;

// Reads one module again and again on the caller's io_context: a poll is due every interval from
// the first, each exchange ends by min(timeout, interval) after it was due, and the next starts
// at its due time, or at once when the last one ran past it. One exchange at a time.
class ModulePoller {
public:
  ModulePoller(asio::io_context &io, const BridgeModule &module,
               std::chrono::milliseconds firstDelay, PollDone done);
  ModulePoller(const ModulePoller &) = delete;
  ModulePoller &operator=(const ModulePoller &) = delete;

private:
  void wait();
  void poll();

  const std::string url_;
  const std::chrono::milliseconds interval_;
  const std::chrono::milliseconds budget_;
  const PollDone done_;
  std::chrono::steady_clock::time_point due_;
  // Declared last, so that they go first: the exchange's end is never delivered to a poller
  // that is gone.
  asio::steady_timer timer_;
  device::AsyncStatusExchange exchange_;
};

} // namespace mqtt

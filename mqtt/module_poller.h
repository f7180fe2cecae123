#pragma once

#include "device/async_exchange.h"
#include "device/command_outcome.h"
#include "mqtt/bridge_config.h"
#include "mqtt/host_lookup.h"

#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>
#include <chrono>
#include <functional>

namespace mqtt {

// What one poll came to: the judgement, with readings the reply they are in, how long the
// exchange took, and the limit that cut the reply off, if one did.
using PollDone = std::function<void(device::CommandOutcome, const device::ReplyLines &,
                                    std::chrono::milliseconds took, device::PassedLimit passed)>;

// Reads one module again and again on the caller's io_context: a poll is due every interval from
// the first, each exchange ends by min(timeout, interval) after it was due, and the next starts
// at its due time, or at once when the last one ran past it. One exchange at a time. A module
// given by name is asked for at the address that `lookup` found (the request still names it, as
// its Host line does), and a poll that fails makes the next one look the name up again; a lookup
// that outlasts the poll's time fails that poll. Each exchange keeps to the module's limits.
class ModulePoller {
public:
  ModulePoller(asio::io_context &io, const BridgeModule &module,
               std::chrono::milliseconds firstDelay, PollDone done, HostLookup &lookup);
  ModulePoller(const ModulePoller &) = delete;
  ModulePoller &operator=(const ModulePoller &) = delete;
  ~ModulePoller();

private:
  void wait();
  void poll();
  void exchange(const std::string &address);
  void finish(std::optional<device::ReplyLines> reply);

  const module_config::ModuleConfig link_;
  const std::chrono::milliseconds interval_;
  const std::chrono::milliseconds budget_;
  const PollDone done_;
  HostLookup &lookup_;
  std::chrono::steady_clock::time_point due_;
  std::chrono::steady_clock::time_point started_; // of the poll under way, lookup included
  // Lets a lookup's late answer find out whether its poll is still waiting for it.
  std::shared_ptr<unsigned> poll_ = std::make_shared<unsigned>(0);
  // Declared last, so that they go first: the exchange's end is never delivered to a poller
  // that is gone.
  asio::steady_timer timer_;
  device::AsyncStatusExchange exchange_;
};

} // namespace mqtt

#pragma once

// Stands in for device/async_exchange.h, with its interface, until the device link has it: each
// exchange runs the blocking one on a thread of its own and posts its end to the io_context.

#include "device/reply_lines.h"
#include "device/status_exchange.h"

#include <asio/io_context.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace device {

using ExchangeDone = std::function<void(std::optional<ReplyLines>)>;

class AsyncStatusExchange {
public:
  explicit AsyncStatusExchange(asio::io_context &io, std::chrono::milliseconds dataWait = kDataWait);
  ~AsyncStatusExchange();
  AsyncStatusExchange(const AsyncStatusExchange &) = delete;
  AsyncStatusExchange &operator=(const AsyncStatusExchange &) = delete;

  void start(const std::string &url, std::optional<std::chrono::steady_clock::time_point> deadline,
             ExchangeDone done);
  void cancel();

private:
  struct Run;
  asio::io_context &io_;
  std::chrono::milliseconds dataWait_;
  std::shared_ptr<Run> running_;
};

} // namespace device

#pragma once

#include "device/status_exchange.h"

#include <mutex>
#include <optional>
#include <set>

namespace exporter {

// Every connection's exchange object, so that stopping ends the exchanges in flight at once
// instead of waiting up to their modules' timeouts.
class ExchangeRoll {
public:
  // An object enlisted once stopping has begun is cancelled at once.
  void enlist(device::StatusExchange &exchange);
  void withdraw(device::StatusExchange &exchange);
  // Cancels every enlisted exchange, and every one enlisted later. Any thread.
  void cancelAll();

private:
  std::mutex mutex_;
  std::set<device::StatusExchange *> exchanges_;
  bool cancelled_ = false;
};

// The exchange object of one connection, made on its first probe: a connection that only
// ever asks for /metrics costs no reactor.
class WorkerExchange {
public:
  explicit WorkerExchange(ExchangeRoll &roll) : roll_(roll) {}
  ~WorkerExchange();
  WorkerExchange(const WorkerExchange &) = delete;
  WorkerExchange &operator=(const WorkerExchange &) = delete;

  device::StatusExchange &get();

private:
  ExchangeRoll &roll_;
  std::optional<device::StatusExchange> exchange_;
};

} // namespace exporter

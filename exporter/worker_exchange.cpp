/*
 * Keeps the connections' exchanges in a locked set, so that cancelAll can reach them from another
 * thread.
 */
#include "exporter/worker_exchange.h"

namespace exporter {

void ExchangeRoll::enlist(device::StatusExchange &exchange) {
  const std::lock_guard lock(mutex_);
  exchanges_.insert(&exchange);
  if (cancelled_) {
    exchange.cancel();
  }
}

void ExchangeRoll::withdraw(device::StatusExchange &exchange) {
  const std::lock_guard lock(mutex_);
  exchanges_.erase(&exchange);
}

void ExchangeRoll::cancelAll() {
  const std::lock_guard lock(mutex_);
  cancelled_ = true;
  for (device::StatusExchange *exchange : exchanges_) {
    exchange->cancel();
  }
}

WorkerExchange::~WorkerExchange() {
  if (exchange_) {
    // The roll holds a bare pointer, which must be gone before exchange_ is destroyed with the
    // other members.
    roll_.withdraw(*exchange_);
  }
}

device::StatusExchange &WorkerExchange::get() {
  if (!exchange_) {
    roll_.enlist(exchange_.emplace());
  }
  return *exchange_;
}

} // namespace exporter

/*
 * Runs each blocking exchange on a detached thread and posts its result to the io_context, where
 * the callback is called. The owner, the thread and the posted handler share one Run, whose
 * cancelled flag makes a late result be dropped.
 */
#include "mqtt/async_exchange_standin.h"

#include <asio/executor_work_guard.hpp>
#include <asio/post.hpp>
#include <atomic>
#include <thread>

namespace device {

struct AsyncStatusExchange::Run {
  std::atomic<bool> cancelled{false};
  ExchangeDone done;
};

AsyncStatusExchange::AsyncStatusExchange(asio::io_context &io, std::chrono::milliseconds dataWait)
    : io_(io), dataWait_(dataWait) {}

AsyncStatusExchange::~AsyncStatusExchange() {
  if (running_) {
    // Only marks the run: unlike cancel(), this does not call `done`.
    running_->cancelled = true;
  }
}

void AsyncStatusExchange::start(const std::string &url,
                                std::optional<std::chrono::steady_clock::time_point> deadline,
                                ExchangeDone done) {
  auto run = std::make_shared<Run>();
  run->done = std::move(done);
  running_ = run;
  // The work guard keeps io.run() from returning for lack of work while the thread is busy.
  std::thread([this, run, url, deadline, dataWait = dataWait_, &io = io_,
               work = asio::make_work_guard(io_)] {
    StatusExchange exchange(dataWait);
    ReplyLines lines;
    const bool answered = deadline ? exchange.getStatusDocument(url, lines, *deadline)
                                   : exchange.getStatusDocument(url, lines);
    std::optional<ReplyLines> reply;
    if (answered) {
      reply = std::move(lines);
    }
    asio::post(io, [this, run, reply = std::move(reply)]() mutable {
      // Tested before any member is touched, as the exchange object may be gone by now.
      if (run->cancelled) {
        return;
      }
      if (running_ == run) {
        // Cleared before `done` runs, so the callback can start the next exchange.
        running_.reset();
      }
      run->done(std::move(reply));
    });
  }).detach();
}

void AsyncStatusExchange::cancel() {
  if (!running_) {
    return;
  }
  running_->cancelled = true;
  auto run = std::move(running_);
  // Posted, so `done` does not run inside cancel(); the thread finishes by itself.
  asio::post(io_, [run] { run->done(std::nullopt); });
}

} // namespace device

#include "mqtt/module_poller.h"

#include "device/request_url.h"

#include <algorithm>

namespace mqtt {

ModulePoller::ModulePoller(asio::io_context &io, const BridgeModule &module,
                           std::chrono::milliseconds firstDelay, PollDone done)
    : url_(device::requestUrl(module.link.address, module.link.port, module.link.password)),
      interval_(module.interval), budget_(std::min(module.link.timeout, module.interval)),
      done_(std::move(done)), due_(std::chrono::steady_clock::now() + firstDelay), timer_(io),
      exchange_(io) {
  wait();
}

void ModulePoller::wait() {
  timer_.expires_at(due_);
  timer_.async_wait([this](const std::error_code &error) {
    if (!error) {
      poll();
    }
  });
}

void ModulePoller::poll() {
  const auto started = std::chrono::steady_clock::now();
  exchange_.start(url_, due_ + budget_, [this, started](std::optional<device::ReplyLines> reply) {
    const device::ReplyLines none;
    const device::ReplyLines &lines = reply ? *reply : none;
    done_(device::judgeExchange(reply.has_value(), device::replyText(lines)), lines,
          std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                started));
    // A poll that ran to its deadline makes the next one start late rather than short.
    due_ = std::max(due_ + interval_, std::chrono::steady_clock::now());
    wait();
  });
}

} // namespace mqtt

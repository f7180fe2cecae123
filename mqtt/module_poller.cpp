#include "mqtt/module_poller.h"

#include "device/request_url.h"

#include <algorithm>
#include <string_view>
#include <system_error>

namespace mqtt {
namespace {

// The address in a URL host as the lookup gives it ("192.0.2.1", "[2001:db8::1]").
std::optional<asio::ip::address> addressOf(std::string_view urlHost) {
  if (urlHost.starts_with('[') && urlHost.ends_with(']')) {
    urlHost = urlHost.substr(1, urlHost.size() - 2);
  }
  std::error_code notAnAddress;
  const auto address = asio::ip::make_address(urlHost, notAnAddress);
  return notAnAddress ? std::nullopt : std::optional(address);
}

} // namespace

ModulePoller::ModulePoller(asio::io_context &io, const BridgeModule &module,
                           std::chrono::milliseconds firstDelay, PollDone done, HostLookup &lookup)
    : link_(module.link), interval_(module.interval),
      budget_(std::min(module.link.timeout, module.interval)), done_(std::move(done)),
      lookup_(lookup), due_(std::chrono::steady_clock::now() + firstDelay), timer_(io),
      exchange_(io) {
  wait();
}

ModulePoller::~ModulePoller() {
  ++*poll_; // no answer still under way reaches this poller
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
  started_ = std::chrono::steady_clock::now();
  const unsigned thisPoll = ++*poll_;
  lookup_.find(link_.address, [this, thisPoll,
                               current = std::weak_ptr(poll_)](std::optional<std::string> address) {
    const auto poll = current.lock();
    if (!poll || *poll != thisPoll) {
      return; // the poll ended without it, or the poller is gone
    }
    ++*poll; // taken: the poll's time running out no longer ends it
    timer_.cancel();
    if (address) {
      exchange(*address);
    } else {
      finish(std::nullopt);
    }
  });
  if (*poll_ != thisPoll) {
    return; // answered at once
  }
  timer_.expires_at(due_ + budget_);
  timer_.async_wait([this, thisPoll](const std::error_code &error) {
    if (!error && *poll_ == thisPoll) {
      ++*poll_;
      finish(std::nullopt); // the name did not resolve in the poll's time
    }
  });
}

void ModulePoller::exchange(const std::string &address) {
  exchange_.start(
      device::requestUrl(link_.address, link_.port, link_.password), due_ + budget_,
      [this](std::optional<device::ReplyLines> reply) {
        if (!reply) {
          lookup_.forget(link_.address);
        }
        finish(std::move(reply));
      },
      module_config::replyLimits(link_), addressOf(address));
}

void ModulePoller::finish(std::optional<device::ReplyLines> reply) {
  const device::ReplyLines none;
  const device::ReplyLines &lines = reply ? *reply : none;
  done_(device::judgeExchange(reply.has_value(), device::replyText(lines)), lines,
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                              started_),
        reply ? device::PassedLimit::none : exchange_.passedLimit());
  // A poll that ran to its deadline makes the next one start late rather than short.
  due_ = std::max(due_ + interval_, std::chrono::steady_clock::now());
  wait();
}

} // namespace mqtt

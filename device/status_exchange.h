#pragma once

#include "device/async_exchange.h"
#include "device/reply_lines.h"

#include <asio/io_context.hpp>
#include <atomic>
#include <chrono>
#include <optional>
#include <string>

namespace device {

// One status exchange at a time, each an AsyncStatusExchange run on a reactor
// (asio::io_context) that this object owns and reuses from call to call; a thread that
// exchanges again and again keeps one. Not shared between threads at once, but for cancel().
class StatusExchange {
public:
  explicit StatusExchange(std::chrono::milliseconds dataWait = kDataWait);

  // One HTTP/1.0 GET of `url` over a new TCP connection. True when a complete reply came back,
  // whatever its HTTP status: `lines` is then cleared and filled with the body's lines. False
  // when the module was unreachable or the transfer failed or stalled: `lines` is left as it
  // was. Network conditions never throw; only std::bad_alloc escapes, after the socket is
  // released.
  bool getStatusDocument(const std::string &url, ReplyLines &lines);
  // The same, and the whole exchange (connect, send, every wait for data) ends by `deadline`:
  // past it the call gives false. A module that trickles one byte a second is cut off there.
  // Past either of `limits` it gives false too, and passedLimit() says which.
  bool getStatusDocument(const std::string &url, ReplyLines &lines,
                         std::chrono::steady_clock::time_point deadline, ReplyLimits limits = {});
  // The limit that ended the last exchange, if one did.
  PassedLimit passedLimit() const { return passed_; }

  // Safe from any thread, for shutting down: the exchange running on this object now, and
  // every later one, gives false at once.
  void cancel();

private:
  bool exchange(const std::string &url, ReplyLines &lines,
                std::optional<std::chrono::steady_clock::time_point> deadline, ReplyLimits limits);

  std::chrono::milliseconds dataWait_;
  std::atomic<bool> cancelled_{false};
  PassedLimit passed_ = PassedLimit::none;
  // The exchange under way; read and written only on the thread that runs the reactor.
  AsyncStatusExchange *running_ = nullptr;
  // One thread at a time runs it; cancel() posts to it from any other, which its locking allows.
  asio::io_context io_{1};
};

// The same exchange on a StatusExchange of its own, made for this one call.
bool getStatusDocument(const std::string &url, ReplyLines &lines,
                       std::chrono::milliseconds dataWait = kDataWait);

} // namespace device

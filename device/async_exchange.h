#pragma once

#include "device/reply_limits.h"
#include "device/reply_lines.h"

#include <asio/io_context.hpp>
#include <asio/ip/address.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace device {

// How long each single wait for incoming data may last.
inline constexpr std::chrono::milliseconds kDataWait{90000};

// One status exchange on the caller's io_context; the object must outlive it.
using ExchangeDone = std::function<void(std::optional<ReplyLines>)>;

class AsyncStatusExchange {
public:
  explicit AsyncStatusExchange(asio::io_context &io,
                               std::chrono::milliseconds dataWait = kDataWait);
  // Cancels a running exchange; `done` is then never called.
  ~AsyncStatusExchange();
  AsyncStatusExchange(const AsyncStatusExchange &) = delete;
  AsyncStatusExchange &operator=(const AsyncStatusExchange &) = delete;

  // Starts one HTTP/1.0 GET of `url` over a new TCP connection (the same bytes and the same
  // judgement as getStatusDocument). `done` runs exactly once, on the io_context's thread, never
  // inside start(): the reply lines when a complete reply came back, whatever its HTTP status;
  // nothing when the module was unreachable or the transfer failed or stalled. Each wait for
  // data lasts at most the data wait; with a deadline, the whole exchange (resolve, connect,
  // send, every wait) ends by it. One exchange at a time per object. Network conditions never
  // throw; std::bad_alloc escapes from the io_context's run, and the object's destruction then
  // releases the socket. Past either of `limits` the exchange ends with nothing, as after a
  // failed read. With `connectTo` the connection goes to that address (at the URL's port) and the
  // name in the URL is not looked up; the request is the URL's all the same, its Host line too.
  void start(const std::string &url, std::optional<std::chrono::steady_clock::time_point> deadline,
             ExchangeDone done, ReplyLimits limits = {},
             std::optional<asio::ip::address> connectTo = std::nullopt);
  // The limit that ended the last exchange, if one did; once `done` has run.
  PassedLimit passedLimit() const;
  // On the io_context's thread: the running exchange ends, and `done` gets nothing.
  void cancel();

private:
  struct Running;

  // Calls the running exchange off without a word: `done` is never called.
  void abandon();

  asio::io_context &io_;
  std::chrono::milliseconds dataWait_;
  // The exchange running or last run. Its coroutine, its end and its timer hold it too, so
  // that it outlives this object until they have been called off.
  std::shared_ptr<Running> running_;
};

} // namespace device

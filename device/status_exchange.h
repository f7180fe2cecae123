#pragma once

#include "device/reply_lines.h"

#include <asio/io_context.hpp>
#include <chrono>
#include <optional>
#include <string>

namespace device {

// How long each single wait for incoming data may last.
inline constexpr std::chrono::milliseconds kDataWait{90000};

// One status exchange at a time, on a reactor (asio::io_context) that this object owns and
// reuses from call to call; a thread that exchanges again and again keeps one. Not shared
// between threads at once.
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
  bool getStatusDocument(const std::string &url, ReplyLines &lines,
                         std::chrono::steady_clock::time_point deadline);

private:
  bool exchange(const std::string &url, ReplyLines &lines,
                std::optional<std::chrono::steady_clock::time_point> deadline);

  std::chrono::milliseconds dataWait_;
  // One thread at a time runs it, so the scheduler needs no locking.
  asio::io_context io_{1};
};

// The same exchange on a StatusExchange of its own, made for this one call.
bool getStatusDocument(const std::string &url, ReplyLines &lines,
                       std::chrono::milliseconds dataWait = kDataWait);

} // namespace device

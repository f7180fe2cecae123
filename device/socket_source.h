#pragma once

#include "device/byte_source.h"

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace device {

// How long one connection may wait: each wait for data at most `data`, and all of them together
// end by `deadline` when there is one.
struct ExchangeWaits {
  std::chrono::milliseconds data;
  std::optional<std::chrono::steady_clock::time_point> deadline;
};

// One TCP connection to the module, read as a byte source. Each step is an asynchronous
// operation on the caller's io_context, run for at most its wait; closing the socket cancels it.
// Errors are reported as results, never thrown. No operation is left pending when a member
// function returns, and the destructor closes at once.
class SocketSource final : public ByteSource {
public:
  SocketSource(asio::io_context &io, ExchangeWaits waits);

  // Resolves and connects: without a deadline by a blocking connect, whose wait is the system's;
  // with one by an asynchronous connect that ends by it.
  bool connect(const std::string &host, const std::string &port);
  // The whole of `bytes` is sent within one data wait: a request is a few hundred bytes.
  bool send(std::string_view bytes);
  ReadResult read(std::span<char> into) override;
  // After a complete reply: stops sending, drops the bytes already here, closes.
  void finish();

private:
  // Runs the pending operation until `until` (or the deadline, if sooner); false (and the
  // socket closed) when that passed first.
  bool runUntil(std::optional<std::chrono::steady_clock::time_point> until);
  bool runWithinWait();

  asio::io_context &io_;
  ExchangeWaits waits_;
  asio::ip::tcp::socket socket_;
};

} // namespace device

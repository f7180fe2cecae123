#pragma once

#include "device/byte_source.h"

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <chrono>
#include <string>
#include <string_view>

namespace device {

// One TCP connection to the module, read as a byte source. Every wait is bounded on its own by
// `dataWait`: each step is an asynchronous operation run for at most that long, and closing the
// socket cancels it. Errors are reported as results, never thrown. The destructor closes at once.
// The operations run on the calling thread's io_context, which outlives the connection: no
// operation is left pending when a member function returns.
class SocketSource final : public ByteSource {
public:
  explicit SocketSource(std::chrono::milliseconds dataWait);

  // Resolves and connects with a blocking connect: the timeout is the system's.
  bool connect(const std::string &host, const std::string &port);
  // Each wait for the module to take more of the bytes lasts at most `dataWait`; a module that
  // keeps taking them is never cut off.
  bool send(std::string_view bytes);
  ReadResult read(std::span<char> into) override;
  // After a complete reply: stops sending, drops the bytes already here, closes.
  void finish();

private:
  // Runs the pending operation; false (and the socket closed) when the wait expired.
  bool runWithinWait();

  std::chrono::milliseconds dataWait_;
  asio::io_context &io_;
  asio::ip::tcp::socket socket_;
};

} // namespace device

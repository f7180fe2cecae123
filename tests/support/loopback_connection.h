#pragma once

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <chrono>
#include <functional>
#include <string>
#include <string_view>

namespace testsupport {

// A plain TCP connection to 127.0.0.1, for looking at a server's bytes as they are.
class LoopbackConnection {
public:
  // Throws std::runtime_error when the connection fails.
  explicit LoopbackConnection(unsigned short port);
  LoopbackConnection(const LoopbackConnection &) = delete;
  LoopbackConnection &operator=(const LoopbackConnection &) = delete;

  // Throws std::runtime_error when the server stops taking them.
  void send(std::string_view bytes);

  struct Received {
    std::string bytes;
    bool closedByPeer; // orderly close or reset, as opposed to silence or a complete reply
  };
  // Reads until `complete` says the bytes so far make a whole reply, the peer closes, or nothing
  // arrived for `silence` (a failure bound: no reply is judged by a quiet time).
  Received receive(const std::function<bool(std::string_view)> &complete,
                   std::chrono::milliseconds silence);
  // Reads everything until the peer closes.
  Received receiveUntilClose(std::chrono::milliseconds silence);

private:
  asio::io_context io_;
  asio::ip::tcp::socket socket_;
};

} // namespace testsupport

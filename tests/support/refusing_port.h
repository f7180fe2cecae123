#pragma once

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <cstdint>

namespace testsupport {

// A loopback port that is bound but never listened on, so every connection to it is refused.
// The port stays taken (nobody else gets it) for the object's lifetime.
class RefusingPort {
public:
  RefusingPort();
  RefusingPort(const RefusingPort &) = delete;
  RefusingPort &operator=(const RefusingPort &) = delete;

  std::uint16_t port() const { return port_; }

private:
  asio::io_context io_;
  asio::ip::tcp::socket socket_;
  std::uint16_t port_ = 0;
};

} // namespace testsupport

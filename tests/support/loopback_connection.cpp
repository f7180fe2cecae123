/*
 * Talks to a loopback server with blocking connects and writes, but reads asynchronously so that a
 * wait can end on silence. Each read runs the connection's own io_context on the calling thread
 * until the read completes or the time is up.
 */
#include "loopback_connection.h"

#include <array>
#include <asio/write.hpp>
#include <stdexcept>

namespace testsupport {

LoopbackConnection::LoopbackConnection(unsigned short port) : socket_(io_) {
  std::error_code error;
  socket_.connect({asio::ip::address_v4::loopback(), port}, error);
  if (error) {
    throw std::runtime_error("cannot connect to 127.0.0.1:" + std::to_string(port));
  }
}

void LoopbackConnection::send(std::string_view bytes) {
  std::error_code error;
  asio::write(socket_, asio::buffer(bytes.data(), bytes.size()), error);
  if (error) {
    throw std::runtime_error("sending to 127.0.0.1 failed");
  }
}

LoopbackConnection::Received
LoopbackConnection::receive(const std::function<bool(std::string_view)> &complete,
                            std::chrono::milliseconds silence) {
  Received received{{}, false};
  std::array<char, 4096> buffer;
  // Asked before the first read too, so a condition that holds for no bytes returns at once.
  while (!complete(received.bytes)) {
    std::error_code error;
    std::size_t count = 0;
    socket_.async_read_some(asio::buffer(buffer), [&](std::error_code result, std::size_t n) {
      error = result;
      count = n;
    });
    // A context that ran out of work stays stopped and would not run the next read without this.
    // The silence limit starts anew with each read.
    io_.restart();
    io_.run_for(silence);
    if (!io_.stopped()) {
      // Silence: the read is called off and the connection stays as it is.
      socket_.cancel(error);
      // The cancelled handler writes to locals of this loop, so it must run before they go.
      io_.run();
      return received;
    }
    // End of stream arrives as an error as well, so an orderly close and a reset both end here.
    if (error) {
      received.closedByPeer = true;
      return received;
    }
    received.bytes.append(buffer.data(), count);
  }
  return received;
}

LoopbackConnection::Received
LoopbackConnection::receiveUntilClose(std::chrono::milliseconds silence) {
  return receive([](std::string_view) { return false; }, silence);
}

} // namespace testsupport

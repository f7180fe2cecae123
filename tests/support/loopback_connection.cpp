#include "loopback_connection.h"

#include <arpa/inet.h>
#include <array>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>

namespace testsupport {

LoopbackConnection::LoopbackConnection(unsigned short port)
    : fd_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd_.get() < 0 ||
      connect(fd_.get(), reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
    throw std::runtime_error("cannot connect to 127.0.0.1:" + std::to_string(port));
  }
}

void LoopbackConnection::send(std::string_view bytes) {
  while (!bytes.empty()) {
    const auto sent = ::send(fd_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent <= 0) {
      throw std::runtime_error("sending to 127.0.0.1 failed");
    }
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
}

LoopbackConnection::Received
LoopbackConnection::receive(const std::function<bool(std::string_view)> &complete,
                            std::chrono::milliseconds silence) {
  Received received{{}, false};
  std::array<char, 4096> buffer;
  while (!complete(received.bytes)) {
    pollfd waiting{fd_.get(), POLLIN, 0};
    if (poll(&waiting, 1, static_cast<int>(silence.count())) <= 0) {
      return received;
    }
    const auto count = recv(fd_.get(), buffer.data(), buffer.size(), 0);
    if (count <= 0) {
      received.closedByPeer = true;
      return received;
    }
    received.bytes.append(buffer.data(), static_cast<std::size_t>(count));
  }
  return received;
}

LoopbackConnection::Received
LoopbackConnection::receiveUntilClose(std::chrono::milliseconds silence) {
  return receive([](std::string_view) { return false; }, silence);
}

} // namespace testsupport

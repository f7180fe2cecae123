/*
 * Opens a blocking TCP socket to the IPv4 loopback address, sends raw bytes through it and
 * collects whatever comes back. The constructor either connects or throws, so send and receive
 * work on an open descriptor, which the destructor closes. receive gathers bytes in a loop until
 * the peer closes or a wait runs out, and its flag tells which.
 */
#include "loopback_client.h"

#include <arpa/inet.h>
#include <array>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace sim_test {

LoopbackConnection::LoopbackConnection(unsigned short port)
    : fd_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd_ < 0 || connect(fd_, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
    // The destructor does not run when a constructor throws, so the socket is closed here.
    if (fd_ >= 0) {
      close(fd_);
    }
    throw std::runtime_error("cannot connect to 127.0.0.1:" + std::to_string(port));
  }
}

LoopbackConnection::~LoopbackConnection() {
  close(fd_);
}

void LoopbackConnection::send(std::string_view bytes) {
  while (!bytes.empty()) {
    // The kernel may take part of the bytes, hence the loop. MSG_NOSIGNAL turns a closed peer into
    // an error instead of SIGPIPE.
    const auto sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent <= 0) {
      throw std::runtime_error("sending to the simulator failed");
    }
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
}

LoopbackConnection::Received LoopbackConnection::receive(std::chrono::milliseconds firstWait,
                                                         std::chrono::milliseconds quietWait) {
  Received received{{}, false};
  std::array<char, 4096> buffer;
  for (;;) {
    pollfd waiting{fd_, POLLIN, 0};
    const auto wait = received.bytes.empty() ? firstWait : quietWait;
    if (poll(&waiting, 1, static_cast<int>(wait.count())) <= 0) {
      return received;
    }
    const auto count = recv(fd_, buffer.data(), buffer.size(), 0);
    if (count <= 0) {
      received.closedByPeer = true;
      return received;
    }
    received.bytes.append(buffer.data(), static_cast<std::size_t>(count));
  }
}

} // namespace sim_test

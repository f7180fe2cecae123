/*
 * Serves one loopback connection from a background thread. The constructor listens on a port the
 * kernel picks and starts the thread, which waits for a client, reads its request head, and sends
 * a fixed head and then the body block by block. One deadline, counted from construction, bounds
 * the waits and the sending loop. The destructor wakes and joins the thread before closing the
 * listener.
 */
#include "streaming_server.h"

#include "socket_floor.h"

#include <algorithm>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <string_view>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace bench {
namespace {

using Clock = std::chrono::steady_clock;

// Carries no Content-Length, so the client learns the body's end from the connection closing.
constexpr std::string_view kHead = "HTTP/1.0 200 OK\r\nContent-Type: text/xml\r\n\r\n";

bool waitReadable(int fd, Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  pollfd wanted{fd, POLLIN, 0};
  // False on a passed deadline, a timeout or a poll error alike.
  return left.count() > 0 && ::poll(&wanted, 1, static_cast<int>(left.count())) == 1;
}

void readRequestHead(int fd, Clock::time_point deadline) {
  std::string head;
  char buffer[4096];
  // Searches all that has arrived, so a blank line split across two reads is still found. Giving
  // up is not reported; the reply is sent regardless.
  while (head.find("\r\n\r\n") == std::string::npos && waitReadable(fd, deadline)) {
    const auto got = ::recv(fd, buffer, sizeof buffer, 0);
    if (got <= 0) {
      return;
    }
    head.append(buffer, static_cast<std::size_t>(got));
  }
}

} // namespace

StreamingServer::StreamingServer(std::string block, std::size_t bodySize,
                                 std::chrono::milliseconds deadline)
    : block_(std::move(block)), bodySize_(bodySize), deadline_(Clock::now() + deadline),
      listener_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // The port was left at 0, so bind picks a free one and getsockname reads it back. An empty block
  // is refused because the body could never advance.
  if (block_.empty() || listener_ < 0 ||
      ::bind(listener_, reinterpret_cast<sockaddr *>(&address), length) != 0 ||
      ::listen(listener_, 1) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
    // The destructor does not run when a constructor throws, so the listener is closed here.
    if (listener_ >= 0) {
      ::close(listener_);
    }
    throw std::runtime_error("streaming server: cannot listen on 127.0.0.1");
  }
  port_ = ntohs(address.sin_port);
  // Started last, once every member that serveOne reads is set.
  thread_ = std::thread([this] { serveOne(); });
}

StreamingServer::~StreamingServer() {
  // Wakes an accept that is still waiting; the thread then ends at once.
  ::shutdown(listener_, SHUT_RDWR);
  // Joined before the close, so the thread never uses a descriptor number that has been closed and
  // perhaps reused.
  thread_.join();
  ::close(listener_);
}

void StreamingServer::serveOne() {
  if (!waitReadable(listener_, deadline_)) {
    return;
  }
  const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
  if (connection < 0) {
    return;
  }
  // A client that stops reading must not hold the server past its deadline for long.
  const timeval wait{10, 0};
  ::setsockopt(connection, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
  readRequestHead(connection, deadline_);
  bool sending = sendAll(connection, kHead);
  for (std::size_t left = bodySize_; sending && left != 0 && Clock::now() < deadline_;) {
    // The last block is cut to fit: a 1000-byte block and a 2500-byte body give sends of 1000,
    // 1000 and 500.
    const std::size_t count = std::min(left, block_.size());
    sending = sendAll(connection, std::string_view(block_).substr(0, count));
    left -= count;
  }
  ::close(connection);
}

} // namespace bench

#include "plain_fetch.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace interop {
namespace {

constexpr int kSilenceMs = 10000;

class Connection {
public:
  explicit Connection(std::uint16_t port) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (fd_ < 0 ||
        ::connect(fd_, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
      if (fd_ >= 0) {
        ::close(fd_);
      }
      throw std::runtime_error("plain fetch: cannot connect to port " + std::to_string(port));
    }
  }
  ~Connection() {
    if (fd_ >= 0) {
      ::close(fd_);
    }
  }
  Connection(const Connection &) = delete;
  Connection &operator=(const Connection &) = delete;

  void sendAll(std::string_view bytes) {
    while (!bytes.empty()) {
      const auto sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (sent <= 0) {
        throw std::runtime_error("plain fetch: send failed");
      }
      bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
  }

  std::string receiveUntilClose() {
    std::string bytes;
    char buffer[4096];
    for (;;) {
      pollfd waiting{fd_, POLLIN, 0};
      if (::poll(&waiting, 1, kSilenceMs) <= 0) {
        throw std::runtime_error("plain fetch: the server neither sent nor closed");
      }
      const auto got = ::recv(fd_, buffer, sizeof buffer, 0);
      if (got <= 0) {
        return bytes;
      }
      bytes.append(buffer, static_cast<std::size_t>(got));
    }
  }

private:
  int fd_;
};

} // namespace

PlainReply plainFetch(std::uint16_t port, std::string_view target) {
  Connection connection(port);
  connection.sendAll("GET " + std::string(target) +
                     " HTTP/1.0\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n");
  const std::string reply = connection.receiveUntilClose();
  const auto end = reply.find("\r\n\r\n");
  if (end == std::string::npos) {
    throw std::runtime_error("plain fetch: no end of headers in '" + reply + "'");
  }
  return {reply.substr(0, end), reply.substr(end + 4)};
}

} // namespace interop

#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace exporter {

struct ListenAddress {
  std::string host; // empty: every interface
  std::string port;
};

struct ListenAddressError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// "HOST:PORT", "[IPV6]:PORT" or ":PORT"; port 0 lets the system pick one. Throws
// ListenAddressError saying what is wrong.
ListenAddress parseListenAddress(std::string_view text);

// A bound, listening TCP socket, closed when the object goes unless released.
class ListeningSocket {
public:
  // Throws ListenAddressError when the host does not resolve or the address cannot be taken.
  explicit ListeningSocket(const ListenAddress &address);
  ~ListeningSocket();
  ListeningSocket(const ListeningSocket &) = delete;
  ListeningSocket &operator=(const ListeningSocket &) = delete;

  // The address it listens on, with the port the system picked: "127.0.0.1:19696", "[::1]:80".
  const std::string &boundAddress() const { return bound_; }
  // Hands the descriptor over; the object no longer closes it.
  int release();

private:
  int fd_ = -1;
  std::string bound_;
};

} // namespace exporter

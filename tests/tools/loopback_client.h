#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace sim_test {

// A plain TCP connection to 127.0.0.1, for looking at the simulator's bytes as they are.
class LoopbackConnection {
public:
  // Throws std::runtime_error when the connection fails.
  explicit LoopbackConnection(unsigned short port);
  ~LoopbackConnection();
  LoopbackConnection(const LoopbackConnection &) = delete;
  LoopbackConnection &operator=(const LoopbackConnection &) = delete;

  void send(std::string_view bytes);

  struct Received {
    std::string bytes;
    bool closedByPeer; // orderly close or reset, as opposed to silence
  };
  // Reads until the peer closes, or until nothing arrived for firstWait (before the first
  // byte) or quietWait (after it).
  Received receive(std::chrono::milliseconds firstWait, std::chrono::milliseconds quietWait);

private:
  int fd_ = -1;
};

} // namespace sim_test

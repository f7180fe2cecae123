#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>

namespace bench {

// A loopback server for one connection that answers the request with a status line, one
// header and an until-close body of `bodySize` bytes, written from one small block over and
// over, so the server itself holds almost nothing. Stops by itself at its deadline.
class StreamingServer {
public:
  StreamingServer(std::string block, std::size_t bodySize,
                  std::chrono::milliseconds deadline = std::chrono::seconds(120));
  ~StreamingServer();
  StreamingServer(const StreamingServer &) = delete;
  StreamingServer &operator=(const StreamingServer &) = delete;

  std::uint16_t port() const { return port_; }

private:
  void serveOne();

  std::string block_;
  std::size_t bodySize_;
  std::chrono::steady_clock::time_point deadline_;
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::thread thread_;
};

} // namespace bench

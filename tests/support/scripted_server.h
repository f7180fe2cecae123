#pragma once

// The replies and the document a script usually plays come with it.
#include "http_replies.h"
#include "status_document.h"

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace testsupport {

// A point in a script where the server waits until the test opens it, so that a test knows
// what the server is doing meanwhile. Open stays open.
class Gate {
public:
  void open();
  // True once the server waits here (or has gone through), false when `wait` passed first.
  bool awaitArrival(std::chrono::milliseconds wait);
  // The server's side: arrives, and waits until opened or `until`.
  void pass(std::chrono::steady_clock::time_point until);

private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool arrived_ = false;
  bool open_ = false;
};

// One thing the server does on a connection. Built only through the functions below.
struct Step {
  enum class Kind { send, stream, pause, close, reset, hold, readSlowly, wait };
  Kind kind;
  std::string bytes;
  std::chrono::milliseconds duration{0};
  std::size_t piece = 0;
  std::shared_ptr<Gate> gate{};
  std::uint64_t count = 0;
};

Step send(std::string bytes); // write these bytes
// Write `count` bytes of `pattern` over and over, made as they go (a reply of any size costs the
// server no memory); the step ends early when the client stops taking them.
Step stream(std::string pattern, std::uint64_t count);
Step pause(std::chrono::milliseconds d); // sleep (cut short when the server stops)
Step close();                            // orderly close (FIN)
Step reset();                            // linger {on, 0 s} then close: the peer sees a reset
Step hold();                             // keep open, read and drop, until the client closes or
                                         // the server's own deadline passes
// Like hold, but slowly and steadily, with a small receive buffer: `piece` bytes at most, then
// a pause of `d`, again and again.
Step readSlowly(std::size_t piece, std::chrono::milliseconds d);
// Waits at `gate` until the test opens it (or the server stops, which opens it).
Step wait(std::shared_ptr<Gate> gate);
// A script that ends without close, reset or hold closes orderly.

struct ServerOptions {
  bool ipv6 = false;                         // listen on ::1 instead of 127.0.0.1
  bool readRequest = true;                   // false: run the script at once after accept
  std::chrono::milliseconds deadline{10000}; // the server stops by itself after this
};

// A loopback HTTP peer for tests: listens on an ephemeral port at once, and on every accepted
// connection reads the request head (up to its first empty line), records its exact bytes and
// plays the script. Connections are served one after the other.
class ScriptedServer {
public:
  explicit ScriptedServer(std::vector<Step> script, ServerOptions options = {});
  ~ScriptedServer();
  ScriptedServer(const ScriptedServer &) = delete;
  ScriptedServer &operator=(const ScriptedServer &) = delete;

  std::uint16_t port() const { return port_; }
  // Exact bytes of the first connection's request; waits (bounded by the deadline) until that
  // connection is done. Empty when no connection came or readRequest is off.
  std::string request();
  int connections() const;

private:
  void run();
  void serve();
  bool readRequestHead(std::string &head);
  bool sendAll(std::string_view bytes);
  void streamPattern(const std::string &pattern, std::uint64_t count);
  void closeOrderly();
  void drainUntilPeerCloses(std::size_t piece = 4096, std::chrono::milliseconds pause = {});
  void sleepUnlessStopped(std::chrono::milliseconds duration);
  // Runs the pending operation; false when the server was stopped or its deadline passed
  // first, and then everything is closed and the server is done.
  bool runPending();
  // On the server's thread: closes the listener and the connection, ends a pause.
  void stopNow();

  std::vector<Step> script_;
  ServerOptions options_;
  std::chrono::steady_clock::time_point deadline_;
  asio::io_context io_;
  asio::ip::tcp::acceptor listener_;
  asio::ip::tcp::socket connection_;
  asio::steady_timer pauseTimer_;
  std::uint16_t port_ = 0;
  bool stopped_ = false; // touched on the server's thread only

  mutable std::mutex mutex_;
  std::condition_variable firstDone_;
  bool finished_ = false; // first connection served, or the server stopped
  int connections_ = 0;
  std::string firstRequest_;

  std::thread thread_;
};

} // namespace testsupport

/*
 * Plays a fixed list of steps to each client it accepts, one connection at a time, on a thread of
 * its own. Socket and timer operations are started asynchronously and then driven by runPending,
 * which holds them all to the one deadline set at construction. When that passes, or the
 * destructor posts a stop, the sockets are closed and stopped_ makes the loops unwind. The
 * server's thread alone uses stopped_ and the connection; the connection count, the first request
 * and the finished flag are shared with callers under the mutex.
 */
#include "scripted_server.h"

#include <algorithm>
#include <array>
#include <asio/ip/v6_only.hpp>
#include <asio/post.hpp>
#include <asio/write.hpp>
#include <stdexcept>
#include <vector>

namespace testsupport {
namespace {

using asio::ip::tcp;
using Clock = std::chrono::steady_clock;

// Looks only at what arrived since `searched` bytes, less the three a head end may straddle, so
// that a request of many pieces is not scanned again for every piece.
bool endsHead(const std::string &bytes, std::size_t searched) {
  const std::size_t from = searched < 3 ? 0 : searched - 3;
  // Two bare LFs end a head as well as two CR LFs.
  return bytes.find("\r\n\r\n", from) != std::string::npos ||
         bytes.find("\n\n", from) != std::string::npos;
}

tcp::acceptor loopbackAcceptor(asio::io_context &io, bool ipv6) {
  const tcp::endpoint endpoint(ipv6 ? asio::ip::address(asio::ip::address_v6::loopback())
                                    : asio::ip::address(asio::ip::address_v4::loopback()),
                               0);
  tcp::acceptor listener(io);
  std::error_code error;
  listener.open(endpoint.protocol(), error);
  if (!error && ipv6) {
    // The option has to be set before bind. Each step runs only if those before it succeeded, so
    // `error` keeps the first failure.
    listener.set_option(asio::ip::v6_only(true), error);
  }
  if (!error) {
    listener.bind(endpoint, error);
  }
  if (!error) {
    listener.listen(16, error);
  }
  if (error) {
    throw std::runtime_error(ipv6 ? "cannot listen on ::1" : "cannot listen on 127.0.0.1");
  }
  return listener;
}

} // namespace

Step send(std::string bytes) {
  return {Step::Kind::send, std::move(bytes)};
}
Step stream(std::string pattern, std::uint64_t count) {
  Step step{Step::Kind::stream, std::move(pattern)};
  step.count = count;
  return step;
}
Step pause(std::chrono::milliseconds d) {
  return {Step::Kind::pause, {}, d};
}
Step close() {
  return {Step::Kind::close, {}};
}
Step reset() {
  return {Step::Kind::reset, {}};
}
Step hold() {
  return {Step::Kind::hold, {}};
}
Step readSlowly(std::size_t piece, std::chrono::milliseconds d) {
  return {Step::Kind::readSlowly, {}, d, piece};
}
Step wait(std::shared_ptr<Gate> gate) {
  return {Step::Kind::wait, {}, {}, 0, std::move(gate)};
}

void Gate::open() {
  {
    const std::lock_guard lock(mutex_);
    open_ = true;
  }
  // Both directions share this condition variable: pass waits on it for the opening and
  // awaitArrival for the arrival, hence notify_all.
  changed_.notify_all();
}

bool Gate::awaitArrival(std::chrono::milliseconds wait) {
  std::unique_lock lock(mutex_);
  // False when nobody reached the gate in time; an arrival before this call counts at once.
  return changed_.wait_for(lock, wait, [this] { return arrived_; });
}

void Gate::pass(std::chrono::steady_clock::time_point until) {
  std::unique_lock lock(mutex_);
  arrived_ = true;
  changed_.notify_all();
  // Waiting releases the mutex, so open can get in. A gate that stays shut holds the caller only
  // until `until`.
  changed_.wait_until(lock, until, [this] { return open_; });
}

ScriptedServer::ScriptedServer(std::vector<Step> script, ServerOptions options)
    : script_(std::move(script)), options_(options), deadline_(Clock::now() + options.deadline),
      listener_(loopbackAcceptor(io_, options_.ipv6)), connection_(io_), pauseTimer_(io_),
      port_(listener_.local_endpoint().port()) {
  // Started in the body, when the members that run uses have been initialised.
  thread_ = std::thread([this] { run(); });
}

ScriptedServer::~ScriptedServer() {
  // A thread waiting at a gate is not running io_, so the stop posted below could not reach it;
  // opening the gates first keeps the join from lasting until the deadline.
  for (const Step &step : script_) {
    if (step.gate) {
      step.gate->open();
    }
  }
  // Runs on the server's thread within its next wait, or never when the server is done.
  asio::post(io_, [this] { stopNow(); });
  thread_.join();
}

std::string ScriptedServer::request() {
  std::unique_lock lock(mutex_);
  // Waits until the first connection has been served to its end, not just until its head was read.
  // The extra second lets the server's thread unwind after its deadline. The result is empty when
  // no client came or requests are not read.
  firstDone_.wait_until(lock, deadline_ + std::chrono::seconds(1), [this] { return finished_; });
  return firstRequest_;
}

int ScriptedServer::connections() const {
  std::lock_guard lock(mutex_);
  return connections_;
}

void ScriptedServer::run() {
  for (;;) {
    std::error_code error;
    // Capturing the local by reference works because runPending returns only after the handler has
    // run.
    listener_.async_accept(connection_, [&error](std::error_code result) { error = result; });
    if (!runPending()) {
      break;
    }
    if (error) {
      // A failed accept is tried again; a stop has already left the loop above.
      continue;
    }
    bool first = false;
    {
      std::lock_guard lock(mutex_);
      first = ++connections_ == 1;
    }
    std::string head;
    if (options_.readRequest) {
      // The result is not needed: a head cut short is kept as far as it came and the script is
      // played all the same.
      readRequestHead(head);
    }
    if (first) {
      std::lock_guard lock(mutex_);
      firstRequest_ = head;
    }
    serve();
    std::error_code ignored;
    // The same socket object takes the next client, and async_accept needs it closed.
    connection_.close(ignored);
    if (first) {
      std::lock_guard lock(mutex_);
      finished_ = true;
      firstDone_.notify_all();
    }
    if (stopped_) {
      break;
    }
  }
  // Also releases a waiting request() when the server stops before any client came.
  std::lock_guard lock(mutex_);
  finished_ = true;
  firstDone_.notify_all();
}

void ScriptedServer::serve() {
  for (const Step &step : script_) {
    if (stopped_) {
      return;
    }
    switch (step.kind) {
    case Step::Kind::send:
      sendAll(step.bytes);
      break;
    case Step::Kind::stream:
      streamPattern(step.bytes, step.count);
      break;
    case Step::Kind::pause:
      sleepUnlessStopped(step.duration);
      break;
    case Step::Kind::close:
      closeOrderly();
      return;
    case Step::Kind::reset: {
      std::error_code ignored;
      // Lingering for zero seconds makes close drop unsent data and send a reset instead of a FIN.
      connection_.set_option(asio::socket_base::linger(true, 0), ignored);
      connection_.close(ignored);
      return;
    }
    case Step::Kind::hold:
      drainUntilPeerCloses();
      return;
    case Step::Kind::readSlowly: {
      // A small window, so that the system does not take the bytes on the reader's behalf.
      std::error_code ignored;
      connection_.set_option(asio::socket_base::receive_buffer_size(static_cast<int>(step.piece)),
                             ignored);
      drainUntilPeerCloses(step.piece, step.duration);
      return;
    }
    case Step::Kind::wait:
      // At the deadline this returns with the gate still shut, and the next operation then stops
      // the server.
      step.gate->pass(deadline_);
      break;
    }
  }
  // A script that runs out ends like one with a close step.
  closeOrderly();
}

void ScriptedServer::closeOrderly() {
  // Closing with unread bytes pending would send a reset, so the FIN goes first and whatever
  // the client still sends is read and dropped until it closes.
  std::error_code ignored;
  connection_.shutdown(tcp::socket::shutdown_send, ignored);
  drainUntilPeerCloses();
}

bool ScriptedServer::readRequestHead(std::string &head) {
  std::array<char, 4096> buffer;
  std::size_t searched = 0;
  while (!endsHead(head, searched)) {
    // Noted before the append, so the next check covers just the new piece and the three bytes
    // before it.
    searched = head.size();
    std::error_code error;
    std::size_t got = 0;
    connection_.async_read_some(asio::buffer(buffer), [&](std::error_code result, std::size_t n) {
      error = result;
      got = n;
    });
    if (!runPending() || error) {
      return false;
    }
    head.append(buffer.data(), got);
  }
  return true;
}

bool ScriptedServer::sendAll(std::string_view bytes) {
  std::error_code error;
  asio::async_write(connection_, asio::buffer(bytes.data(), bytes.size()),
                    [&error](std::error_code result, std::size_t) { error = result; });
  // A client that stops reading cannot hold the send past the server's own deadline.
  return runPending() && !error;
}

void ScriptedServer::streamPattern(const std::string &pattern, std::uint64_t count) {
  std::string block;
  // The block holds whole patterns, so sending it repeatedly leaves no seam: 21 bytes repeat 3121
  // times to 65541. An empty pattern would never fill it.
  while (!pattern.empty() && block.size() < 64 * 1024) {
    block += pattern;
  }
  // `count` is in bytes, so the last piece may end inside a pattern. With an empty block nothing
  // is sent, as pieces of 0 would loop forever.
  for (std::uint64_t left = block.empty() ? 0 : count; left != 0;) {
    const auto piece = static_cast<std::size_t>(std::min<std::uint64_t>(left, block.size()));
    if (!sendAll(std::string_view(block).substr(0, piece))) {
      return;
    }
    left -= piece;
  }
}

void ScriptedServer::drainUntilPeerCloses(std::size_t piece, std::chrono::milliseconds pause) {
  std::vector<char> buffer(piece);
  for (;;) {
    std::error_code error;
    connection_.async_read_some(asio::buffer(buffer),
                                [&error](std::error_code result, std::size_t) { error = result; });
    if (!runPending() || error) {
      return;
    }
    // The rest between reads is what makes a slow reader; a zero pause returns at once.
    sleepUnlessStopped(pause);
  }
}

void ScriptedServer::sleepUnlessStopped(std::chrono::milliseconds duration) {
  if (duration.count() <= 0) {
    return;
  }
  // A timer on io_, unlike a sleeping thread, lets a posted stop cut the pause short.
  pauseTimer_.expires_at(std::min(Clock::now() + duration, deadline_));
  pauseTimer_.async_wait([](std::error_code) {});
  runPending();
}

bool ScriptedServer::runPending() {
  // io_ counts as stopped once it has run out of work, and without the restart the next run would
  // return with its handler uncalled.
  io_.restart();
  io_.run_until(deadline_);
  // Still not stopped means the deadline came with work pending. Closing the sockets aborts it,
  // and the second run calls the handlers while the locals they refer to still exist.
  if (!io_.stopped()) {
    stopNow();
    io_.run();
  }
  return !stopped_;
}

void ScriptedServer::stopNow() {
  // Runs on the server's thread, whether posted or called from runPending, so no lock is needed.
  stopped_ = true;
  std::error_code ignored;
  listener_.close(ignored);
  connection_.close(ignored);
  pauseTimer_.cancel();
}

} // namespace testsupport

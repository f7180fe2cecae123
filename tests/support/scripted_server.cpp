#include "scripted_server.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace testsupport {
namespace {

using Clock = std::chrono::steady_clock;

std::chrono::milliseconds timeLeft(Clock::time_point until) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now());
  return std::max(left, std::chrono::milliseconds(0));
}

// One poll() call waits at most a minute (its int of milliseconds must not overflow); callers
// poll again until their own deadline.
int pollTimeout(Clock::time_point until) {
  return static_cast<int>(std::min<std::chrono::milliseconds::rep>(timeLeft(until).count(), 60000));
}

// A client that stops reading must not hold a send past the server's own deadline.
void boundSends(int connection, Clock::time_point until) {
  const auto left = std::max(timeLeft(until), std::chrono::milliseconds(1));
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
  const timeval limit{static_cast<time_t>(seconds.count()),
                      static_cast<suseconds_t>((left - seconds).count() * 1000)};
  ::setsockopt(connection, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
}

// Looks only at what arrived since `searched` bytes, less the three a head end may straddle, so
// that a request of many pieces is not scanned again for every piece.
bool endsHead(const std::string &bytes, std::size_t searched) {
  const std::size_t from = searched < 3 ? 0 : searched - 3;
  return bytes.find("\r\n\r\n", from) != std::string::npos ||
         bytes.find("\n\n", from) != std::string::npos;
}

} // namespace

Step send(std::string bytes) {
  return {Step::Kind::send, std::move(bytes)};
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

ScriptedServer::ScriptedServer(std::vector<Step> script, ServerOptions options)
    : script_(std::move(script)), options_(options), deadline_(Clock::now() + options.deadline),
      listener_(listenOnLoopback(options.ipv6)) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) {
    throw std::runtime_error("scripted server: pipe2() failed");
  }
  stopReader_.reset(ends[0]);
  stopWriter_.reset(ends[1]);
  thread_ = std::thread([this] { run(); });
}

ScriptedServer::~ScriptedServer() {
  stop_ = true;
  const char wake = 0;
  [[maybe_unused]] const auto written = ::write(stopWriter_.get(), &wake, 1);
  thread_.join();
}

std::string ScriptedServer::request() {
  std::unique_lock lock(mutex_);
  firstDone_.wait_until(lock, deadline_ + std::chrono::seconds(1), [this] { return finished_; });
  return firstRequest_;
}

int ScriptedServer::connections() const {
  std::lock_guard lock(mutex_);
  return connections_;
}

void ScriptedServer::run() {
  while (waitReadable(listener_.socket.get(), deadline_)) {
    const int connection = ::accept4(listener_.socket.get(), nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) {
      continue;
    }
    boundSends(connection, deadline_);
    bool first = false;
    {
      std::lock_guard lock(mutex_);
      first = ++connections_ == 1;
    }
    std::string head;
    if (options_.readRequest) {
      readRequestHead(connection, head);
    }
    if (first) {
      std::lock_guard lock(mutex_);
      firstRequest_ = head;
    }
    serve(connection);
    if (first) {
      std::lock_guard lock(mutex_);
      finished_ = true;
      firstDone_.notify_all();
    }
  }
  std::lock_guard lock(mutex_);
  finished_ = true;
  firstDone_.notify_all();
}

void ScriptedServer::serve(int connection) {
  for (const Step &step : script_) {
    switch (step.kind) {
    case Step::Kind::send:
      sendAll(connection, step.bytes);
      break;
    case Step::Kind::pause:
      sleepUnlessStopped(step.duration);
      break;
    case Step::Kind::close:
      closeOrderly(connection);
      return;
    case Step::Kind::reset: {
      const linger abort{1, 0};
      ::setsockopt(connection, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
      ::close(connection);
      return;
    }
    case Step::Kind::hold:
      drainUntilPeerCloses(connection);
      ::close(connection);
      return;
    case Step::Kind::readSlowly: {
      // A small window, so that the system does not take the bytes on the reader's behalf.
      const int size = static_cast<int>(step.piece);
      ::setsockopt(connection, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
      drainUntilPeerCloses(connection, step.piece, step.duration);
      ::close(connection);
      return;
    }
    }
  }
  closeOrderly(connection);
}

void ScriptedServer::closeOrderly(int connection) {
  // Closing with unread bytes pending would send a reset, so the FIN goes first and whatever
  // the client still sends is read and dropped until it closes.
  ::shutdown(connection, SHUT_WR);
  drainUntilPeerCloses(connection);
  ::close(connection);
}

bool ScriptedServer::readRequestHead(int connection, std::string &head) {
  char buffer[4096];
  std::size_t searched = 0;
  while (!endsHead(head, searched)) {
    searched = head.size();
    if (!waitReadable(connection, deadline_)) {
      return false;
    }
    const auto got = ::recv(connection, buffer, sizeof buffer, 0);
    if (got <= 0) {
      return false;
    }
    head.append(buffer, static_cast<std::size_t>(got));
  }
  return true;
}

bool ScriptedServer::sendAll(int connection, std::string_view bytes) {
  while (!bytes.empty()) {
    const auto sent = ::send(connection, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) {
      continue;
    }
    if (sent <= 0) {
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

void ScriptedServer::drainUntilPeerCloses(int connection, std::size_t piece,
                                          std::chrono::milliseconds pause) {
  std::vector<char> buffer(piece);
  while (waitReadable(connection, deadline_)) {
    if (::recv(connection, buffer.data(), buffer.size(), 0) <= 0) {
      return;
    }
    sleepUnlessStopped(pause);
  }
}

bool ScriptedServer::waitReadable(int fd, Clock::time_point until) {
  while (!stop_) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {stopReader_.get(), POLLIN, 0}};
    const int ready = ::poll(fds, 2, pollTimeout(until));
    if (ready < 0 && errno == EINTR) {
      continue;
    }
    if (ready < 0 || fds[1].revents != 0) {
      return false;
    }
    if (ready > 0) {
      return true;
    }
    if (Clock::now() >= until) {
      return false;
    }
  }
  return false;
}

void ScriptedServer::sleepUnlessStopped(std::chrono::milliseconds duration) {
  const auto until = std::min(Clock::now() + duration, deadline_);
  while (!stop_ && Clock::now() < until) {
    pollfd wake{stopReader_.get(), POLLIN, 0};
    ::poll(&wake, 1, pollTimeout(until));
  }
}

std::string httpReply(std::string_view body, std::string_view status) {
  std::string reply = "HTTP/1.0 ";
  reply.append(status);
  reply.append("\r\nContent-Type: text/xml\r\nContent-Length: ");
  reply.append(std::to_string(body.size()));
  reply.append("\r\n\r\n");
  reply.append(body);
  return reply;
}

std::string statusDocument() {
  const char *path = QX40_TEST_DATA_DIR "/current_state.xml";
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    throw std::runtime_error(std::string("cannot read ") + path);
  }
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

} // namespace testsupport

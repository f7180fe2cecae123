/*
 * Runs each timed socket operation to its end before returning. The handlers write into local
 * variables of the calling function, and runUntil returns only after they have run, whether the
 * operation completed or was called off. The calls go connect, send, read until the reply is
 * complete, then finish; after a timeout the socket is closed and the object has no connection
 * left.
 */
#include "device/socket_source.h"

#include "device/endpoint_lookup.h"

#include <algorithm>
#include <array>
#include <asio/write.hpp>

namespace device {
namespace {

// Calls off what is pending and closes. Under Wine a close alone leaves a pending send running.
void abandon(asio::io_context &io, asio::ip::tcp::socket &socket) {
  std::error_code ignored;
  socket.cancel(ignored);
  socket.close(ignored);
  // The cancelled handlers still hold references to the caller's locals, so they must run before
  // those go out of scope.
  io.run();
}

} // namespace

SocketSource::SocketSource(asio::io_context &io, ExchangeWaits waits)
    : io_(io), waits_(waits), socket_(io_) {}

bool SocketSource::connect(const std::string &host, const std::string &port) {
  const auto endpoint = lookUpEndpoint(io_, host, port);
  if (!endpoint) {
    return false;
  }
  std::error_code error;
  if (!waits_.deadline) {
    socket_.connect(*endpoint, error);
    return !error;
  }
  socket_.async_connect(*endpoint, [&](std::error_code result) { error = result; });
  return runUntil(std::nullopt) && !error;
}

bool SocketSource::runUntil(std::optional<std::chrono::steady_clock::time_point> until) {
  // The earlier limit wins: a data wait ending in 90 s is cut to 60 s when the deadline is 60 s
  // away.
  if (waits_.deadline && (!until || *waits_.deadline < *until)) {
    until = waits_.deadline;
  }
  // The context stays stopped after running out of work; without the restart the next run would
  // return at once, with the new operation still pending.
  io_.restart();
  if (until) {
    io_.run_until(*until);
  } else {
    io_.run();
  }
  // Stopped means that no work is left, so the handler has run; when the time passes first, the
  // context is not stopped.
  if (io_.stopped()) {
    return true;
  }
  abandon(io_, socket_);
  return false;
}

bool SocketSource::runWithinWait() {
  return runUntil(std::chrono::steady_clock::now() + waits_.data);
}

bool SocketSource::send(std::string_view bytes) {
  std::error_code error;
  asio::async_write(socket_, asio::buffer(bytes.data(), bytes.size()),
                    [&](std::error_code result, std::size_t) { error = result; });
  return runWithinWait() && !error;
}

ReadResult SocketSource::read(std::span<char> into) {
  std::error_code error;
  std::size_t size = 0;
  socket_.async_read_some(asio::buffer(into.data(), into.size()),
                          [&](std::error_code result, std::size_t count) {
                            error = result;
                            size = count;
                          });
  if (!runWithinWait()) {
    return {ReadStatus::timeout};
  }
  if (!error) {
    return {ReadStatus::data, size};
  }
  return {error == asio::error::eof ? ReadStatus::closed : ReadStatus::reset};
}

void SocketSource::finish() {
  std::error_code ignored;
  socket_.shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
  // Unread bytes at close would make the system answer with a reset, so what is already here is
  // read and dropped first. Only that much: nothing more is waited for.
  std::size_t pending = socket_.available(ignored);
  if (pending != 0) {
    // More bytes may be asked for than are waiting, and a blocking socket must not hold up the
    // close.
    socket_.non_blocking(true, ignored);
  }
  std::array<char, 4096> scrap;
  while (pending != 0) {
    std::error_code error;
    const std::size_t got = socket_.read_some(asio::buffer(scrap), error);
    if (error || got == 0) {
      break;
    }
    // Bytes that arrived after the count was taken can make got larger than pending; the minimum
    // keeps the unsigned subtraction from wrapping round.
    pending -= std::min(pending, got);
  }
  socket_.close(ignored);
}

} // namespace device

#include "sim/module_server.h"

#include "sim/html_pages.h"
#include "sim/request_target.h"
#include "sim/status_document.h"

#include <array>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>
#include <iostream>
#include <stdexcept>
#include <system_error>

namespace sim {
namespace {

using asio::ip::tcp;

constexpr std::size_t kMaxRequestHead = 64 * 1024;
// Lets the client take in the partial reply before the reset discards what is in flight.
constexpr std::chrono::milliseconds kPauseBeforeReset{100};
constexpr std::chrono::milliseconds kPauseAfterAcceptError{100};

// End of a request head: an empty line after LF or CR LF line ends.
std::size_t headEnd(std::string_view text) {
  for (auto lf = text.find('\n'); lf != std::string_view::npos; lf = text.find('\n', lf + 1)) {
    auto next = lf + 1;
    if (next < text.size() && text[next] == '\r') {
      ++next;
    }
    if (next < text.size() && text[next] == '\n') {
      return next + 1;
    }
  }
  return std::string_view::npos;
}

// Reads one request head; bytes after it stay in pending for the next request.
asio::awaitable<std::string> readRequestHead(tcp::socket &socket, std::string &pending) {
  std::array<char, 4096> buffer;
  auto end = headEnd(pending);
  while (end == std::string_view::npos) {
    if (pending.size() > kMaxRequestHead) {
      throw std::system_error(make_error_code(asio::error::message_size));
    }
    const auto received =
        co_await socket.async_read_some(asio::buffer(buffer), asio::use_awaitable);
    pending.append(buffer.data(), received);
    end = headEnd(pending);
  }
  auto head = pending.substr(0, end);
  pending.erase(0, end);
  co_return head;
}

asio::awaitable<void> waitForClientClose(tcp::socket &socket) {
  std::array<char, 4096> discard;
  for (;;) {
    co_await socket.async_read_some(asio::buffer(discard), asio::use_awaitable);
  }
}

asio::awaitable<void> pause(std::chrono::milliseconds duration) {
  asio::steady_timer timer(co_await asio::this_coro::executor, duration);
  co_await timer.async_wait(asio::use_awaitable);
}

void closeGracefully(tcp::socket &socket) {
  std::error_code ignored;
  socket.shutdown(tcp::socket::shutdown_send, ignored);
  socket.close(ignored);
}

void closeWithReset(tcp::socket &socket) {
  std::error_code ignored;
  socket.set_option(asio::socket_base::linger(true, 0), ignored);
  socket.close(ignored);
}

std::size_t partialSize(const ComposedReply &reply) {
  return reply.headSize + (reply.bytes.size() - reply.headSize) / 2;
}

tcp::acceptor listenAt(asio::io_context &io, const tcp::endpoint &endpoint) {
  tcp::acceptor acceptor(io);
  std::error_code error;
  acceptor.open(endpoint.protocol(), error);
#if !defined(_WIN32)
  // Lets a restart listen again at once. On Windows listening again needs nothing, and the
  // option would let a second program take the same port.
  if (!error) {
    acceptor.set_option(tcp::acceptor::reuse_address(true), error);
  }
#endif
  if (!error) {
    acceptor.bind(endpoint, error);
  }
  if (!error) {
    acceptor.listen(tcp::acceptor::max_listen_connections, error);
  }
  if (error) {
    throw std::runtime_error("cannot listen on " + endpointText(endpoint) + ": " + error.message());
  }
  return acceptor;
}

} // namespace

ModuleServer::ModuleServer(asio::io_context &io, const tcp::endpoint &endpoint, unsigned module,
                           const ModuleBehaviour &behaviour, const std::string &password,
                           ReadingRecorder *recorder)
    : behaviour_(behaviour), password_(password), recorder_(recorder),
      module_(module, behaviour.hostileNames, lineEndText(behaviour.style.lineEnd)),
      acceptor_(listenAt(io, endpoint)) {}

void ModuleServer::start() {
  asio::co_spawn(acceptor_.get_executor(), acceptConnections(), asio::detached);
}

asio::awaitable<void> ModuleServer::acceptConnections() {
  for (;;) {
    std::error_code error;
    auto socket = co_await acceptor_.async_accept(asio::redirect_error(asio::use_awaitable, error));
    if (error) {
      // Out of descriptors and the like: try again shortly instead of going deaf.
      std::cerr << "qx40-sim: accept failed: " << error.message() << '\n';
      co_await pause(kPauseAfterAcceptError);
      continue;
    }
    asio::co_spawn(acceptor_.get_executor(), serve(std::move(socket)), asio::detached);
  }
}

asio::awaitable<void> ModuleServer::serve(tcp::socket socket) {
  try {
    std::string pending;
    do {
      const auto head = co_await readRequestHead(socket, pending);
      if (behaviour_.delay.count() > 0) {
        co_await pause(behaviour_.delay);
      }
      const auto reply = replyTo(head);
      co_await answer(socket, reply);
    } while (behaviour_.ending == ReplyEnding::keepOpen);
  } catch (const std::system_error &) {
    // The client closed, reset or sent an oversized head: nothing left to answer.
  } catch (const std::exception &error) {
    std::cerr << "qx40-sim: " << error.what() << '\n';
  }
}

asio::awaitable<void> ModuleServer::answer(tcp::socket &socket, const ComposedReply &reply) {
  switch (behaviour_.ending) {
  case ReplyEnding::close:
    co_await asio::async_write(socket, asio::buffer(reply.bytes), asio::use_awaitable);
    closeGracefully(socket);
    break;
  case ReplyEnding::keepOpen:
    co_await asio::async_write(socket, asio::buffer(reply.bytes), asio::use_awaitable);
    break;
  case ReplyEnding::stall:
    co_await asio::async_write(socket, asio::buffer(reply.bytes, partialSize(reply)),
                               asio::use_awaitable);
    co_await waitForClientClose(socket);
    break;
  case ReplyEnding::reset:
    co_await asio::async_write(socket, asio::buffer(reply.bytes, partialSize(reply)),
                               asio::use_awaitable);
    co_await pause(kPauseBeforeReset);
    closeWithReset(socket);
    break;
  }
}

ComposedReply ModuleServer::replyTo(std::string_view requestHead) {
  const auto lineEnd = behaviour_.style.lineEnd;
  switch (requestedPage(requestHead, password_)) {
  case RequestedPage::statusDocument: {
    const auto readings = module_.nextReadings();
    if (recorder_ != nullptr) {
      recorder_->record(readings);
    }
    return composeReply({200, "OK", "text/xml", statusDocument(readings, lineEnd)},
                        behaviour_.style);
  }
  case RequestedPage::loginPage:
    return composeReply({200, "OK", "text/html", loginPage(lineEnd)}, behaviour_.style);
  case RequestedPage::notFound:
    break;
  }
  return composeReply({404, "Not Found", "text/html", notFoundPage(lineEnd)}, behaviour_.style);
}

std::string endpointText(const tcp::endpoint &endpoint) {
  const auto address = endpoint.address().to_string();
  const auto host = endpoint.address().is_v6() ? "[" + address + "]" : address;
  return host + ":" + std::to_string(endpoint.port());
}

} // namespace sim

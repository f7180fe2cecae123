#include "device/async_exchange.h"

#include "device/endpoint_lookup.h"
#include "device/reply_reader.h"
#include "device/request.h"
#include "device/url_parts.h"

#include <algorithm>
#include <array>
#include <asio/bind_cancellation_slot.hpp>
#include <asio/bind_executor.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/co_spawn.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/experimental/channel.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>
#if !defined(_WIN32)
#include <cerrno>
#include <sys/socket.h>
#endif
#include <exception>
#include <system_error>
#include <tuple>
#include <utility>

namespace device {

using Clock = std::chrono::steady_clock;

// What the object, the exchange's coroutine, its end and its timer share; the last of them
// frees it.
struct AsyncStatusExchange::Running : std::enable_shared_from_this<Running> {
  Running(asio::io_context &io, std::chrono::milliseconds dataWait,
          std::optional<Clock::time_point> deadline, ExchangeDone done)
      : timer(io), dataWait(dataWait), limit(deadline.value_or(Clock::time_point::max())),
        done(std::move(done)) {}

  // The one deadline: once `limit` has passed, the step under way is called off. The steps
  // move the limit on without telling the timer, which looks again when it fires and is set for
  // the limit or for one data wait from then, whichever comes first: a limit moved nearer is
  // never missed, and a body in many reads costs no timer operations.
  void watch() {
    timer.expires_at(std::min(limit, Clock::now() + dataWait));
    timer.async_wait([self = shared_from_this()](std::error_code error) {
      // Ended, or already called off.
      if (error || !self->done) {
        return;
      }
      if (Clock::now() < self->limit) {
        self->watch();
        return;
      }
      self->stop.emit(asio::cancellation_type::terminal);
    });
  }

  asio::cancellation_signal stop; // by the deadline, cancel() and the object's end
  asio::steady_timer timer;
  std::chrono::milliseconds dataWait;
  Clock::time_point limit;                // when the step under way runs out of time
  PassedLimit passed = PassedLimit::none; // the limit the reply went past, if one
  ExchangeDone done; // empty once the exchange has ended or the object has gone
};

namespace {

using asio::ip::tcp;
using Executor = asio::io_context::executor_type;
template <typename T> using awaitable = asio::awaitable<T, Executor>;
using Socket = asio::basic_stream_socket<tcp, Executor>;
// Errors come back as values: a refused or reset connection is no exception here.
constexpr auto kNoThrow = asio::experimental::as_tuple(asio::use_awaitable_t<Executor>());

// The one address for a host name. A resolver that is called off gives up only when the
// system's lookup returns, which may take its time; its answer comes through a channel, whose
// wait a call-off ends at once.
awaitable<std::optional<tcp::endpoint>> resolve(const Destination &to) {
  const auto executor = co_await asio::this_coro::executor;
  using Answer = asio::experimental::channel<void(std::error_code, std::optional<tcp::endpoint>)>;
  const auto answer = std::make_shared<Answer>(executor, 1);
  const auto resolver = std::make_shared<tcp::resolver>(executor);
  resolveName(*resolver, to, [answer, resolver](std::optional<tcp::endpoint> found) {
    answer->try_send(std::error_code(), found);
  });
  const auto [error, found] = co_await answer->async_receive(kNoThrow);
  resolver->cancel();
  co_return error ? std::nullopt : found;
}

// After a complete reply: stops sending, reads and drops what is already here (unread bytes at
// close would make the system answer with a reset), closes; nothing more is waited for.
void closeAfterReply(Socket &socket) {
  std::error_code ignored;
  socket.shutdown(tcp::socket::shutdown_send, ignored);
  std::size_t pending = socket.available(ignored);
  if (pending != 0) {
    socket.non_blocking(true, ignored);
  }
  std::array<char, 4096> scrap;
  while (pending != 0) {
    std::error_code error;
    const std::size_t got = socket.read_some(asio::buffer(scrap), error);
    if (error || got == 0) {
      break;
    }
    pending -= std::min(pending, got);
  }
  socket.close(ignored);
}

#if !defined(_WIN32)
// Opens `socket` non-blocking and starts the connect without waiting for it.
std::error_code startConnect(Socket &socket, const tcp::endpoint &to) {
  std::error_code error;
  socket.open(to.protocol(), error);
  if (!error) {
    socket.non_blocking(true, error);
  }
  if (!error &&
      ::connect(socket.native_handle(), to.data(), static_cast<socklen_t>(to.size())) != 0 &&
      errno != EINPROGRESS && errno != EINTR) {
    error = std::error_code(errno, asio::error::get_system_category());
  }
  return error;
}
#endif

// One exchange from its request on, its steps in order; with nothing when `to` is none (a URL
// that names no endpoint) or the deadline has passed. Called off (the deadline, cancel(), the
// object's end), the step under way ends with an error and the exchange with nothing.
awaitable<std::optional<ReplyLines>> exchange(std::optional<Destination> to, std::string request,
                                              ReplyLimits limits,
                                              std::optional<Clock::time_point> deadline,
                                              std::chrono::milliseconds dataWait,
                                              Clock::time_point &limit, PassedLimit &passed) {
  if (!to || limit <= Clock::now()) {
    co_return std::nullopt;
  }

  // Resolve and connect, bounded by the deadline alone: the connect timeout is the system's.
  const std::optional<tcp::endpoint> endpoint = to->address ? to->address : co_await resolve(*to);
  if (!endpoint) {
    co_return std::nullopt;
  }
  // Speed: the request goes straight after a non-blocking connect, which on loopback or close by
  // finds the connection up, and by a plain send: the wait for the connection (its poll and the
  // query of its error) and the send's turn through the io_context are saved, 14 % of a reused
  // exchange's instructions.
  Socket socket(co_await asio::this_coro::executor);
#if defined(_WIN32)
  auto [error] = co_await socket.async_connect(*endpoint, kNoThrow);
  if (!error) {
    socket.non_blocking(true, error);
  }
#else
  std::error_code error = startConnect(socket, *endpoint);
#endif
  if (error) {
    co_return std::nullopt;
  }

  // Send the whole request and read the reply, each wait for data within one data wait. A
  // connection still being made is waited for first, by the deadline alone; a refused one shows
  // in the send.
  std::size_t sent = socket.write_some(asio::buffer(request), error);
  if (error == asio::error::would_block) {
    std::tie(error) = co_await socket.async_wait(Socket::wait_write, kNoThrow);
  }
  const auto waitForData = [&] {
    limit = std::min(Clock::now() + dataWait, deadline.value_or(Clock::time_point::max()));
  };
  waitForData();
  if (!error && sent < request.size()) {
    std::tie(error, sent) =
        co_await asio::async_write(socket, asio::buffer(request) + sent, kNoThrow);
  }
  if (error) {
    co_return std::nullopt;
  }
  ReplyReader reader(limits);
  ReplyReader::Progress progress = ReplyReader::Progress::incomplete;
  while (progress == ReplyReader::Progress::incomplete) {
    waitForData();
    const std::span<char> into = reader.room();
    const auto [error, count] =
        co_await socket.async_read_some(asio::buffer(into.data(), into.size()), kNoThrow);
    if (!error) {
      progress = reader.received(count);
    } else if (error == asio::error::eof) {
      progress = reader.ended(ReadStatus::closed);
    } else {
      progress = reader.ended(error == asio::error::operation_aborted ? ReadStatus::timeout
                                                                      : ReadStatus::reset);
    }
  }
  passed = reader.passedLimit();
  // A call-off that came with the last bytes still ends the exchange with nothing.
  const asio::cancellation_state state = co_await asio::this_coro::cancellation_state;
  if (progress != ReplyReader::Progress::complete ||
      state.cancelled() != asio::cancellation_type::none) {
    co_return std::nullopt;
  }

  closeAfterReply(socket);
  co_return reader.takeLines();
}

// An exception other than the system's refusal of a resource, which comes to nothing. A call-off
// before a coroutine's first step shows as that too (asio's operation_aborted).
void rethrowUnlessSystemError(const std::exception_ptr &failure) {
  try {
    if (failure) {
      std::rethrow_exception(failure);
    }
  } catch (const std::system_error &) {
  }
}

} // namespace

AsyncStatusExchange::AsyncStatusExchange(asio::io_context &io, std::chrono::milliseconds dataWait)
    : io_(io), dataWait_(dataWait) {}

AsyncStatusExchange::~AsyncStatusExchange() {
  abandon();
}

void AsyncStatusExchange::start(const std::string &url,
                                std::optional<std::chrono::steady_clock::time_point> deadline,
                                ExchangeDone done, ReplyLimits limits,
                                std::optional<asio::ip::address> connectTo) {
  abandon();
  // Split the URL and compose the request; the rest runs on the io_context.
  const UrlParts parts = splitUrl(url);
  auto to = fitsRequestLine(parts) ? destination(parts.host, parts.port) : std::nullopt;
  if (to && connectTo) {
    to->address = tcp::endpoint(*connectTo, to->port);
  }
  running_ = std::make_shared<Running>(io_, dataWait_, deadline, std::move(done));
  asio::co_spawn(
      io_,
      exchange(std::move(to), composeRequest(parts), limits, deadline, dataWait_, running_->limit,
               running_->passed),
      asio::bind_executor(
          io_, asio::bind_cancellation_slot(
                   running_->stop.slot(), [running = running_](std::exception_ptr failure,
                                                               std::optional<ReplyLines> lines) {
                     // The one way an exchange ends.
                     running->timer.cancel();
                     rethrowUnlessSystemError(failure);
                     if (const ExchangeDone done = std::exchange(running->done, nullptr)) {
                       done(std::move(lines));
                     }
                   })));
  running_->watch();
}

PassedLimit AsyncStatusExchange::passedLimit() const {
  return running_ ? running_->passed : PassedLimit::none;
}

void AsyncStatusExchange::cancel() {
  if (running_) {
    running_->stop.emit(asio::cancellation_type::terminal);
  }
}

void AsyncStatusExchange::abandon() {
  if (running_) {
    running_->done = nullptr;
    running_->stop.emit(asio::cancellation_type::terminal);
  }
}

} // namespace device

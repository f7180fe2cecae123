#include "device/async_exchange.h"

#include "device/endpoint_lookup.h"
#include "device/reply_reader.h"
#include "device/request.h"
#include "device/url_parts.h"

#include <algorithm>
#include <array>
#include <asio/ip/tcp.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/write.hpp>
#if !defined(_WIN32)
#include <cerrno>
#include <sys/socket.h>
#endif
#include <system_error>
#include <utility>

namespace device {

using Clock = std::chrono::steady_clock;

// One exchange, from the URL to the lines. Every operation it starts holds it, so it lives until
// the last of them has come back, called off or not; once the exchange has ended (done_ empty),
// what comes back is dropped.
class AsyncStatusExchange::Run : public std::enable_shared_from_this<Run> {
public:
  Run(asio::io_context &io, std::chrono::milliseconds dataWait,
      std::optional<Clock::time_point> deadline, ExchangeDone done)
      : io_(io), socket_(io), resolver_(io), timer_(io), dataWait_(dataWait), deadline_(deadline),
        done_(std::move(done)) {}

  void begin(const std::string &url);
  // Ends with nothing, from a handler of its own.
  void cancel();
  // Ends without a word: `done` is never called.
  void abandon();

private:
  bool over() const { return !done_ || stopped_; }
  auto then(void (Run::*next)());
  void connect(const asio::ip::tcp::endpoint &endpoint);
  void send();
  void read();
  void received(std::error_code error, std::size_t count);
  // The end of one wait for data, or the deadline if that comes first.
  Clock::time_point waitFromNow() const;
  void watchUntil(std::optional<Clock::time_point> limit);
  void timerFired(std::error_code error);
  void failLater();
  void closeNow();
  void finish();
  void end(std::optional<ReplyLines> lines);

  asio::io_context &io_;
  asio::ip::tcp::socket socket_;
  asio::ip::tcp::resolver resolver_;
  asio::steady_timer timer_;
  std::chrono::milliseconds dataWait_;
  std::optional<Clock::time_point> deadline_;
  // When the step under way runs out of time; none for resolving and connecting without a
  // deadline, whose waits are the system's.
  std::optional<Clock::time_point> limit_;
  bool timerSet_ = false;
  bool stopped_ = false; // called off or out of time: what comes back after is dropped
  ExchangeDone done_;
  std::string request_;
  std::size_t sent_ = 0; // of the request, before the connection was known to be up
  std::optional<ReplyReader> reader_;
};

void AsyncStatusExchange::Run::begin(const std::string &url) {
  const UrlParts parts = splitUrl(url);
  const auto to = fitsRequestLine(parts) ? destination(parts.host, parts.port) : std::nullopt;
  if (!to || (deadline_ && *deadline_ <= Clock::now())) {
    failLater();
    return;
  }
  request_ = composeRequest(parts);
  reader_.emplace();
  watchUntil(deadline_);
  if (to->address) {
    connect(*to->address);
    return;
  }
  try {
    resolveName(resolver_, *to, [self = shared_from_this()](auto found) {
      if (self->over()) {
        return;
      }
      if (!found) {
        self->end(std::nullopt);
        return;
      }
      self->connect(*found);
    });
  } catch (const std::system_error &) {
    // The system refused the resolver a thread: no exchange took place.
    failLater();
  }
}

void AsyncStatusExchange::Run::cancel() {
  if (over()) {
    return;
  }
  stopped_ = true;
  closeNow();
  asio::post(io_, [self = shared_from_this()] {
    if (self->done_) {
      self->end(std::nullopt);
    }
  });
}

void AsyncStatusExchange::Run::abandon() {
  done_ = nullptr;
  stopped_ = true;
  closeNow();
  reader_.reset();
}

void AsyncStatusExchange::Run::failLater() {
  asio::post(io_, [self = shared_from_this()] {
    if (!self->over()) {
      self->end(std::nullopt);
    }
  });
}

// The handler of a step that either failed or leads on to `next`.
auto AsyncStatusExchange::Run::then(void (Run::*next)()) {
  return [self = shared_from_this(), next](std::error_code error, auto &&...) {
    if (self->over()) {
      return;
    }
    if (error) {
      self->end(std::nullopt);
      return;
    }
    (self.get()->*next)();
  };
}

#if defined(_WIN32)
void AsyncStatusExchange::Run::connect(const asio::ip::tcp::endpoint &endpoint) {
  socket_.async_connect(endpoint, then(&Run::send));
}
#else
// Speed: a connection that is up at once (loopback, a module close by) is found by sending the
// request straight after the connect call, which saves the wait for the connection, the poll and
// the query of its error that an asynchronous connect makes: a tenth of a short exchange. Only
// when that send finds the connection still being made is it waited for, by the deadline alone,
// as a connect is; a refused one then shows in the send.
void AsyncStatusExchange::Run::connect(const asio::ip::tcp::endpoint &endpoint) {
  std::error_code error;
  socket_.open(endpoint.protocol(), error);
  if (!error) {
    socket_.non_blocking(true, error);
  }
  if (error || (::connect(socket_.native_handle(), endpoint.data(),
                          static_cast<socklen_t>(endpoint.size())) != 0 &&
                errno != EINPROGRESS && errno != EINTR)) {
    failLater();
    return;
  }
  sent_ = socket_.write_some(asio::buffer(request_), error);
  if (error == asio::error::would_block) {
    socket_.async_wait(asio::socket_base::wait_write, then(&Run::send));
  } else if (error) {
    failLater();
  } else {
    send();
  }
}
#endif

void AsyncStatusExchange::Run::send() {
  // The whole request goes within one data wait: it is a few hundred bytes.
  watchUntil(waitFromNow());
  if (sent_ == request_.size()) {
    read();
    return;
  }
  asio::async_write(socket_, asio::buffer(request_) + sent_, then(&Run::read));
}

void AsyncStatusExchange::Run::read() {
  watchUntil(waitFromNow());
  const std::span<char> into = reader_->room();
  socket_.async_read_some(asio::buffer(into.data(), into.size()),
                          [self = shared_from_this()](std::error_code error, std::size_t count) {
                            self->received(error, count);
                          });
}

void AsyncStatusExchange::Run::received(std::error_code error, std::size_t count) {
  if (over()) {
    return;
  }
  using Progress = ReplyReader::Progress;
  const Progress progress =
      error ? reader_->ended(error == asio::error::eof ? ReadStatus::closed : ReadStatus::reset)
            : reader_->received(count);
  if (progress == Progress::incomplete) {
    read();
  } else if (progress == Progress::complete) {
    finish();
    end(reader_->takeLines());
  } else {
    end(std::nullopt);
  }
}

Clock::time_point AsyncStatusExchange::Run::waitFromNow() const {
  const Clock::time_point waitEnd = Clock::now() + dataWait_;
  return deadline_ ? std::min(waitEnd, *deadline_) : waitEnd;
}

// Speed: a step only moves the limit; the timer is set again only when the limit comes sooner
// than it, or when it fires before the limit. A body in many reads costs no timer operations.
void AsyncStatusExchange::Run::watchUntil(std::optional<Clock::time_point> limit) {
  limit_ = limit;
  if (!limit || (timerSet_ && timer_.expiry() <= *limit)) {
    return;
  }
  timerSet_ = true;
  // Calls off the wait set before, whose handler then finds an error and leaves it.
  timer_.expires_at(*limit);
  timer_.async_wait(
      [self = shared_from_this()](std::error_code error) { self->timerFired(error); });
}

void AsyncStatusExchange::Run::timerFired(std::error_code error) {
  if (error || over()) {
    return;
  }
  timerSet_ = false;
  if (limit_ && Clock::now() < *limit_) {
    watchUntil(limit_);
    return;
  }
  stopped_ = true;
  closeNow();
  // Ended here, not by the operation called off: a resolver may take its time to give up.
  end(std::nullopt);
}

void AsyncStatusExchange::Run::closeNow() {
  std::error_code ignored;
  resolver_.cancel();
  timer_.cancel();
  // Under Wine a close alone leaves a pending send running.
  socket_.cancel(ignored);
  socket_.close(ignored);
}

// After a complete reply: stops sending, drops the bytes already here, closes.
void AsyncStatusExchange::Run::finish() {
  std::error_code ignored;
  socket_.shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
  // Unread bytes at close would make the system answer with a reset, so what is already here is
  // read and dropped first. Only that much: nothing more is waited for.
  std::size_t pending = socket_.available(ignored);
  if (pending != 0) {
    socket_.non_blocking(true, ignored);
  }
  std::array<char, 4096> scrap;
  while (pending != 0) {
    std::error_code error;
    const std::size_t got = socket_.read_some(asio::buffer(scrap), error);
    if (error || got == 0) {
      break;
    }
    pending -= std::min(pending, got);
  }
  socket_.close(ignored);
}

void AsyncStatusExchange::Run::end(std::optional<ReplyLines> lines) {
  closeNow();
  reader_.reset();
  const ExchangeDone done = std::exchange(done_, nullptr);
  done(std::move(lines));
}

AsyncStatusExchange::AsyncStatusExchange(asio::io_context &io, std::chrono::milliseconds dataWait)
    : io_(io), dataWait_(dataWait) {}

AsyncStatusExchange::~AsyncStatusExchange() {
  if (run_) {
    run_->abandon();
  }
}

void AsyncStatusExchange::start(const std::string &url,
                                std::optional<std::chrono::steady_clock::time_point> deadline,
                                ExchangeDone done) {
  if (run_) {
    run_->abandon();
  }
  run_ = std::make_shared<Run>(io_, dataWait_, deadline, std::move(done));
  run_->begin(url);
}

void AsyncStatusExchange::cancel() {
  if (run_) {
    run_->cancel();
  }
}

} // namespace device

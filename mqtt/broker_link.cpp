#include "mqtt/broker_link.h"

#include <algorithm>
#include <asio/post.hpp>
#include <cerrno>
#include <mosquitto.h>
#include <netdb.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace mqtt {
namespace {

constexpr std::chrono::seconds kKeepAliveCheck{1}; // keep-alive pings are sent from here
// With the stop's other steps, well within the 2 s that a service's stop may take.
constexpr std::chrono::milliseconds kClosingWait{1000};
constexpr long kUnfinishedLimit = 200;

// Connecting without blocking, libmosquitto tries only the first address a name gives: under a
// name that gives ::1 first ("localhost" on Debian), a broker listening on IPv4 alone was never
// reached. As for the modules, a name's IPv4 addresses go first and IPv6 only when it has none;
// bound to the IPv4 wildcard, libmosquitto keeps to them.
const char *localAddressFor(const std::string &host) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo *found = nullptr;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0) {
    return nullptr;
  }
  freeaddrinfo(found);
  return "0.0.0.0";
}

void check(int result, std::string_view what) {
  if (result != MOSQ_ERR_SUCCESS) {
    throw std::runtime_error(std::string(what) + ": " + mosquitto_strerror(result));
  }
}

} // namespace

BrokerLink::BrokerLink(asio::io_context &io, const BrokerSettings &settings, std::string willTopic,
                       std::vector<std::string> subscriptions, LinkEvents events,
                       process::LogLine log, Backoff backoff)
    : io_(io), settings_(settings), subscriptions_(std::move(subscriptions)),
      events_(std::move(events)), log_(std::move(log)), backoff_(backoff), socket_(io),
      keepAliveTimer_(io) {
  mosquitto_lib_init();
  client_ = mosquitto_new(settings_.clientId.c_str(), true, this);
  if (client_ == nullptr) {
    mosquitto_lib_cleanup();
    throw std::runtime_error("cannot make an MQTT client");
  }
  try {
    // Two threads use the client: the link's connects, the io_context's publishes and runs
    // sessions.
    check(mosquitto_threaded_set(client_, true), "threads");
    check(mosquitto_int_option(client_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311),
          "protocol version");
    // MOSQ_OPT_TCP_NODELAY stays off: at 1,000 polls a second it cost 7 to 10 % more CPU a poll
    // (155 against 145 µs) for a publish p99 of 0.3 ms instead of 17, already within 100 ms.
    // Every QoS 1 message goes out at once rather than 20 at a time: a site's first polls
    // announce 51 entities a module, and held back they would pile up in the client's queue.
    check(mosquitto_max_inflight_messages_set(client_, 0), "messages in flight");
    if (!settings_.username.empty()) {
      check(mosquitto_username_pw_set(client_, settings_.username.c_str(),
                                      settings_.password ? settings_.password->c_str() : nullptr),
            "user name");
    }
    check(mosquitto_will_set(client_, willTopic.c_str(), 7, "offline", 1, true), "will");
    if (settings_.tls) {
      // Taken as it is for every connection: libmosquitto adds nothing to it.
      tls_ = std::make_unique<TlsContext>(settings_);
      check(mosquitto_int_option(client_, MOSQ_OPT_SSL_CTX_WITH_DEFAULTS, 0), "TLS context");
      check(mosquitto_void_option(client_, MOSQ_OPT_SSL_CTX, tls_->native()), "TLS context");
    }
  } catch (...) {
    mosquitto_destroy(client_);
    mosquitto_lib_cleanup();
    throw;
  }
  mosquitto_connect_callback_set(client_, onConnect);
  mosquitto_message_callback_set(client_, onMessage);
  mosquitto_publish_callback_set(client_, onPublished);
  thread_ = std::thread([this] { run(); });
}

BrokerLink::~BrokerLink() {
  {
    // close() has written what it could: nothing more is waited for.
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  if (driving_) { // the io_context has stopped with the session on it
    endSession(MOSQ_ERR_SUCCESS, 0);
  }
  wake_.notify_all();
  thread_.join();
  mosquitto_destroy(client_);
  mosquitto_lib_cleanup();
}

void BrokerLink::publish(const std::string &topic, std::string_view payload, int qos, bool retain) {
  if (!driving_) {
    return; // never into libmosquitto's own queue, which nothing bounds
  }
  if (unfinished_ >= kUnfinishedLimit || !held_.empty()) {
    const auto [at, added] = held_.insert_or_assign(topic, Held{std::string(payload), qos, retain});
    if (added) {
      heldOrder_.push_back(topic);
    }
    return;
  }
  send(topic, payload, qos, retain);
  flush();
}

void BrokerLink::send(const std::string &topic, std::string_view payload, int qos, bool retain) {
  ++unfinished_;
  mosquitto_publish(client_, nullptr, topic.c_str(), static_cast<int>(payload.size()),
                    payload.data(), qos, retain);
}

void BrokerLink::onPublished(struct mosquitto *, void *self, int) {
  auto &link = *static_cast<BrokerLink *>(self);
  link.unfinished_ = std::max(link.unfinished_ - 1, 0L);
  link.sendHeld();
}

void BrokerLink::sendHeld() {
  while (unfinished_ < kUnfinishedLimit && !heldOrder_.empty()) {
    const auto at = held_.find(heldOrder_.front());
    send(at->first, at->second.payload, at->second.qos, at->second.retain);
    held_.erase(at);
    heldOrder_.pop_front();
  }
}

void BrokerLink::close(const std::string &topic, std::string_view payload) {
  {
    const std::lock_guard lock(mutex_);
    closing_ = true;
  }
  if (!driving_ || !sessionUp_) {
    wake_.notify_all();
    return; // nothing to say to a broker that has not accepted the session
  }
  // What is held back goes first, then the last message; the disconnect waits until the broker
  // has acknowledged them all: a socket closed with acknowledgements unread is reset, and the
  // broker then drops every message it had not read yet.
  for (; !heldOrder_.empty(); heldOrder_.pop_front()) {
    const auto at = held_.find(heldOrder_.front());
    send(at->first, at->second.payload, at->second.qos, at->second.retain);
    held_.erase(at);
  }
  send(topic, payload, 1, true);
  const auto until = std::chrono::steady_clock::now() + kClosingWait;
  while (driving_ && unfinished_ > 0) {
    const short ready = waitForSocket(POLLIN, until);
    if (ready == 0) {
      break;
    }
    if ((ready & POLLIN) != 0 && !stillUp(mosquitto_loop_read(client_, 1), errno)) {
      break;
    }
    if ((ready & POLLOUT) != 0) {
      stillUp(mosquitto_loop_write(client_, 1), errno);
    }
  }
  mosquitto_disconnect(client_);
  // The io_context stops next: what is left to write (the disconnect at least) is written here.
  while (driving_ && mosquitto_want_write(client_) && waitForSocket(0, until) != 0) {
    stillUp(mosquitto_loop_write(client_, 1), errno);
  }
  wake_.notify_all();
}

short BrokerLink::waitForSocket(short events, std::chrono::steady_clock::time_point until) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      until - std::chrono::steady_clock::now());
  pollfd room{socket_.native_handle(),
              static_cast<short>(events | (mosquitto_want_write(client_) ? POLLOUT : 0)), 0};
  if (left.count() <= 0 || ::poll(&room, 1, static_cast<int>(left.count())) <= 0) {
    return 0;
  }
  return room.revents;
}

void BrokerLink::run() {
  runSessions();
  const std::lock_guard lock(mutex_);
  finished_ = true;
  wake_.notify_all();
}

bool BrokerLink::ending() {
  const std::lock_guard lock(mutex_);
  return stopping_ || closing_;
}

void BrokerLink::runSessions() {
  std::chrono::milliseconds wait = backoff_.first;
  while (!ending()) {
    if (connectOnce()) {
      const auto end = runOnLoop();
      if (!end) {
        return;
      }
      const auto [result, error] = *end;
      // Whatever libmosquitto still holds is left to it: the next session republishes all.
      if (std::exchange(sessionUp_, false)) {
        asio::post(io_, events_.disconnected);
        const auto hint =
            takeover_.lost(std::chrono::steady_clock::now() - upSince_, settings_.clientId);
        if (!takeover_.lastWasShort()) {
          wait = backoff_.first;
        }
        if (!ending()) {
          report("lost the broker at " + where() + ": " + reason(result, error));
          if (hint) {
            report(*hint);
          }
        }
      } else if (!ending()) {
        report("cannot connect to the broker at " + where() + ": " + reason(result, error));
      }
    }
    if (ending()) {
      return;
    }
    waitBackoff(wait);
    wait = std::min(wait * 2, backoff_.longest);
  }
}

std::optional<std::pair<int, int>> BrokerLink::runOnLoop() {
  std::unique_lock lock(mutex_);
  sessionEnd_.reset();
  asio::post(io_, [this] { attach(); });
  wake_.wait(lock, [this] { return sessionEnd_ || stopping_; });
  return sessionEnd_;
}

void BrokerLink::attach() {
  const int own = ::dup(mosquitto_socket(client_));
  if (own < 0) {
    endSession(MOSQ_ERR_ERRNO, errno);
    return;
  }
  std::error_code error;
  socket_.assign(own, error);
  if (error) {
    ::close(own);
    endSession(MOSQ_ERR_ERRNO, error.value());
    return;
  }
  unfinished_ = 0;
  driving_ = true;
  flush(); // the CONNECT packet
  if (driving_) {
    readAll();
  }
  if (driving_) {
    keepAlive();
  }
}

// Reads until the socket holds nothing more, then waits for more: the reactor reports only new
// data, never what is already there.
void BrokerLink::readAll() {
  do {
    const int result = mosquitto_loop_read(client_, 1);
    if (!stillUp(result, errno)) {
      return;
    }
    flush(); // what the packets read asked for: subscriptions, acknowledgements
  } while (driving_ && moreToRead());
  if (driving_) {
    waitToRead();
  }
}

bool BrokerLink::moreToRead() {
  int readable = 0;
  if (::ioctl(socket_.native_handle(), FIONREAD, &readable) == 0 && readable > 0) {
    return true;
  }
  // Records that the TLS layer has taken from the socket but not yet handed on.
  const auto *tls = static_cast<const SSL *>(mosquitto_ssl_get(client_));
  return tls != nullptr && SSL_has_pending(tls) == 1;
}

void BrokerLink::waitToRead() {
  socket_.async_wait(asio::posix::stream_descriptor::wait_read,
                     [this](const std::error_code &error) {
                       if (!error && driving_) {
                         readAll();
                       }
                     });
}

void BrokerLink::keepAlive() {
  keepAliveTimer_.expires_after(kKeepAliveCheck);
  keepAliveTimer_.async_wait([this](const std::error_code &error) {
    if (error || !driving_) {
      return;
    }
    const int result = mosquitto_loop_misc(client_);
    if (stillUp(result, errno)) {
      flush();
      if (driving_) {
        keepAlive();
      }
    }
  });
}

// Writes what libmosquitto has queued; what does not fit now goes when the socket has room.
void BrokerLink::flush() {
  if (!driving_ || waitingToWrite_ || !mosquitto_want_write(client_)) {
    return;
  }
  const int result = mosquitto_loop_write(client_, 1);
  if (!stillUp(result, errno) || !mosquitto_want_write(client_)) {
    return;
  }
  waitingToWrite_ = true;
  socket_.async_wait(asio::posix::stream_descriptor::wait_write,
                     [this](const std::error_code &error) {
                       if (error || !driving_) {
                         return;
                       }
                       waitingToWrite_ = false;
                       flush();
                     });
}

bool BrokerLink::stillUp(int result, int error) {
  if (!driving_) {
    return false;
  }
  if (result == MOSQ_ERR_SUCCESS && mosquitto_socket(client_) >= 0) {
    return true;
  }
  endSession(result == MOSQ_ERR_SUCCESS ? MOSQ_ERR_CONN_LOST : result, error);
  return false;
}

void BrokerLink::endSession(int result, int error) {
  driving_ = false;
  held_.clear(); // the next session publishes everything again
  heldOrder_.clear();
  unfinished_ = 0;
  waitingToWrite_ = false;
  keepAliveTimer_.cancel();
  std::error_code ignored;
  socket_.close(ignored);
  const std::lock_guard lock(mutex_);
  sessionEnd_ = {result, error};
  wake_.notify_all();
}

std::string BrokerLink::where() const {
  return (settings_.tls ? "mqtts://" : "mqtt://") + settings_.host + ":" +
         std::to_string(settings_.port);
}

std::string BrokerLink::reason(int result, int error) const {
  if (tls_ && !sessionUp_) {
    if (std::string refusal = tls_->takeRefusal(); !refusal.empty()) {
      return refusal;
    }
    if (std::string refusal = handshakeRefusal(lastError_, !settings_.certFile.empty());
        !refusal.empty()) {
      return refusal;
    }
  }
  if (!sessionUp_ && result == MOSQ_ERR_KEEPALIVE) {
    return "no answer within the keepalive of " + std::to_string(settings_.keepalive.count()) +
           " s";
  }
  if (result == MOSQ_ERR_ERRNO) {
    return std::system_category().message(error);
  }
  if (result == MOSQ_ERR_TLS && !lastError_.empty()) {
    return lastError_;
  }
  if (result == MOSQ_ERR_CONN_REFUSED && !refusal_.empty()) {
    return refusal_;
  }
  return mosquitto_strerror(result);
}

bool BrokerLink::connectOnce() {
  lastError_.clear();
  refusal_.clear();
  // libmosquitto formats a line for every packet while a log callback is set: only until the
  // broker accepts the session, for the reason of a failed handshake.
  mosquitto_log_callback_set(client_, onLog);
  if (tls_) {
    tls_->takeRefusal(); // from an earlier attempt
  }
  // Only the name lookups block: the connection itself is made on the io_context.
  const int result = mosquitto_connect_bind_async(client_, settings_.host.c_str(), settings_.port,
                                                  static_cast<int>(settings_.keepalive.count()),
                                                  localAddressFor(settings_.host));
  const int error = errno;
  if (result != MOSQ_ERR_SUCCESS) {
    report("cannot connect to the broker at " + where() + ": " + reason(result, error));
    return false;
  }
  return true;
}

void BrokerLink::waitBackoff(std::chrono::milliseconds wait) {
  std::unique_lock lock(mutex_);
  wake_.wait_for(lock, wait, [this] { return stopping_ || closing_; });
}

void BrokerLink::report(const std::string &line) {
  if (line != lastReport_) {
    lastReport_ = line;
    log_(line);
  }
}

void BrokerLink::onConnect(struct mosquitto *, void *self, int result) {
  auto &link = *static_cast<BrokerLink *>(self);
  if (result != 0) {
    link.refusal_ = std::string("refused: ") + mosquitto_connack_string(result);
    return;
  }
  link.sessionUp_ = true;
  link.upSince_ = std::chrono::steady_clock::now();
  mosquitto_log_callback_set(link.client_, nullptr);
  link.report("connected to the broker at " + link.where());
  for (const std::string &topic : link.subscriptions_) {
    mosquitto_subscribe(link.client_, nullptr, topic.c_str(), 1);
  }
  asio::post(link.io_, link.events_.connected);
}

void BrokerLink::onMessage(struct mosquitto *, void *self,
                           const struct mosquitto_message *message) {
  auto &link = *static_cast<BrokerLink *>(self);
  std::string topic = message->topic;
  std::string payload(static_cast<const char *>(message->payload),
                      static_cast<std::size_t>(message->payloadlen));
  asio::post(link.io_, [deliver = link.events_.message, topic = std::move(topic),
                        payload = std::move(payload)]() mutable {
    deliver(std::move(topic), std::move(payload));
  });
}

void BrokerLink::onLog(struct mosquitto *, void *self, int level, const char *text) {
  if ((level & MOSQ_LOG_ERR) != 0) {
    static_cast<BrokerLink *>(self)->lastError_ = text;
  }
}

} // namespace mqtt

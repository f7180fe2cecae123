#pragma once

#include "mqtt/bridge_config.h"
#include "mqtt/client_id.h"
#include "mqtt/tls_context.h"
#include "process/log_line.h"

#include <asio/io_context.hpp>
#include <asio/posix/stream_descriptor.hpp>
#include <asio/steady_timer.hpp>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>

struct mosquitto;
struct mosquitto_message;

namespace mqtt {

// What the link reports, each on the io_context's thread.
struct LinkEvents {
  std::function<void()> connected;    // the broker accepted the session: publish everything
  std::function<void()> disconnected; // publishes are dropped until `connected` again
  std::function<void(std::string topic, std::string payload)> message;
};

struct Backoff {
  std::chrono::milliseconds first{1000};
  std::chrono::milliseconds longest{30000};
};

// The session with the broker. The name lookup blocks, and a broker that is slow or down must
// never hold up the polls: a thread of its own starts each connection, and after a failed or
// lost connection tries again after 1 s, doubling up to 30 s (and still doubling after sessions
// that the broker ends soon after they began). The TCP connect, the TLS handshake and the session
// run on the io_context (libmosquitto's socket read, written and kept alive there), so that
// nothing waits on a broker that drops connection attempts, and stopping is prompt. Speed: a
// publish is written at once, with no wake-up of another thread per message (CPU per poll near
// the bare exchange's). Every connection leaves the will: `willTopic` retained "offline". One log
// line per change of what the link is doing; the password reaches libmosquitto alone.
class BrokerLink {
public:
  BrokerLink(asio::io_context &io, const BrokerSettings &settings, std::string willTopic,
             std::vector<std::string> subscriptions, LinkEvents events, process::LogLine log,
             Backoff backoff = {});
  ~BrokerLink(); // publishes nothing more, disconnects cleanly and joins the thread
  BrokerLink(const BrokerLink &) = delete;
  BrokerLink &operator=(const BrokerLink &) = delete;

  // On the io_context's thread; written at once while a session is up, dropped while none is (the
  // next session publishes everything again).
  void publish(const std::string &topic, std::string_view payload, int qos, bool retain);

  // Publishes what is held back and `payload` on `topic` (retained, QoS 1) as the last message
  // of the session, then, once the broker acknowledged them, disconnects cleanly, so the broker
  // does not send the will. On the io_context's thread; waits for all that for at most 2 s, and
  // not at all without a session.
  void close(const std::string &topic, std::string_view payload);

private:
  void run();
  void runSessions();
  bool ending(); // stopping, or closed: no further session
  bool connectOnce();
  // The link's thread: hands a connected session to the io_context and waits for its end, the
  // result and errno of libmosquitto's last call; nothing when the link is being destroyed.
  std::optional<std::pair<int, int>> runOnLoop();
  // The io_context's thread, while a session runs there.
  void attach();
  void readAll();
  bool moreToRead(); // in the socket, or already decrypted by the TLS layer
  void waitToRead();
  void keepAlive();
  void flush();
  // While closing: what poll() says of the socket, for `events` and for writing when there is
  // something to write; 0 once `until` passed.
  short waitForSocket(short events, std::chrono::steady_clock::time_point until);
  bool stillUp(int result, int error); // ends the session when `result` or a closed socket says so
  void endSession(int result, int error);
  void send(const std::string &topic, std::string_view payload, int qos, bool retain);
  void sendHeld();
  std::string where() const;
  std::string reason(int result, int error) const;
  void waitBackoff(std::chrono::milliseconds wait);
  void report(const std::string &line); // logs when it differs from the last report
  static void onConnect(struct mosquitto *, void *self, int result);
  static void onMessage(struct mosquitto *, void *self, const struct mosquitto_message *message);
  static void onPublished(struct mosquitto *, void *self, int mid);
  static void onLog(struct mosquitto *, void *self, int level, const char *text);

  asio::io_context &io_;
  const BrokerSettings settings_;
  const std::vector<std::string> subscriptions_;
  const LinkEvents events_;
  const process::LogLine log_;
  const Backoff backoff_;
  std::unique_ptr<TlsContext> tls_; // mqtts only
  struct mosquitto *client_ = nullptr;
  // These four: the link's thread, or the io_context's while a session runs there.
  std::string lastReport_;
  std::string lastError_; // libmosquitto's last error line
  std::string refusal_;   // why the broker refused the last session
  bool sessionUp_ = false;
  std::chrono::steady_clock::time_point upSince_;
  TakeoverWatch takeover_; // the link's thread
  // A duplicate of libmosquitto's socket, which the io_context waits on while a session runs: it
  // is closed here as soon as libmosquitto has closed its own.
  asio::posix::stream_descriptor socket_;
  asio::steady_timer keepAliveTimer_;
  bool driving_ = false;                          // the io_context's thread: a session runs there
  bool waitingToWrite_ = false;                   // the io_context's thread
  std::optional<std::pair<int, int>> sessionEnd_; // under mutex_
  // libmosquitto walks every message not yet acknowledged at each new one: beyond a limit, the
  // messages of a site's first announcements (51 a module) wait here, in order, for
  // acknowledgements; only the newest of each topic, so that a broker slow to acknowledge costs
  // one message a topic at most. The io_context's thread.
  struct Held {
    std::string payload;
    int qos;
    bool retain;
  };
  std::unordered_map<std::string, Held> held_;
  std::deque<std::string> heldOrder_; // the topics of held_, oldest first
  long unfinished_ = 0;               // published, neither acknowledged (QoS 1) nor written (QoS 0)
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  bool closing_ = false;
  bool finished_ = false; // the thread has ended its sessions
  std::thread thread_;
};

} // namespace mqtt

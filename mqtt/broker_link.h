#pragma once

#include "mqtt/bridge_config.h"

#include <asio/io_context.hpp>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

struct mosquitto;
struct mosquitto_message;

namespace mqtt {

using LogLine = std::function<void(std::string_view)>;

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

// The session with the broker, on a thread of its own that runs libmosquitto: connecting
// (name lookup, TCP, TLS handshake) blocks, and a broker that is slow or down must never hold
// up the polls. The thread connects, keeps the session alive, and after a failed or lost
// connection tries again after 1 s, doubling up to 30 s. Every connection leaves the will:
// `willTopic` retained "offline". One log line per change of what the link is doing; the
// password reaches libmosquitto alone.
class BrokerLink {
public:
  BrokerLink(asio::io_context &io, const BrokerSettings &settings, std::string willTopic,
             std::vector<std::string> subscriptions, LinkEvents events, LogLine log,
             Backoff backoff = {});
  ~BrokerLink(); // publishes nothing more, disconnects cleanly and joins the thread
  BrokerLink(const BrokerLink &) = delete;
  BrokerLink &operator=(const BrokerLink &) = delete;

  // From any thread; queued by libmosquitto and sent by the link's thread.
  void publish(const std::string &topic, std::string_view payload, int qos, bool retain);

  // Publishes `payload` on `topic` (retained, QoS 1) as the last message of the session, then
  // disconnects cleanly, so the broker does not send the will.
  void close(const std::string &topic, std::string_view payload);

private:
  void run();
  void runSessions();
  bool ending();  // stopping, or closed: no further session
  bool stopped();
  bool connectOnce();
  std::string where() const;
  std::string reason(int result, int error) const;
  void waitBackoff(std::chrono::milliseconds wait);
  void report(const std::string &line); // logs when it differs from the last report
  static void onConnect(struct mosquitto *, void *self, int result);
  static void onMessage(struct mosquitto *, void *self, const struct mosquitto_message *message);
  static void onLog(struct mosquitto *, void *self, int level, const char *text);

  asio::io_context &io_;
  const BrokerSettings settings_;
  const std::vector<std::string> subscriptions_;
  const LinkEvents events_;
  const LogLine log_;
  const Backoff backoff_;
  struct mosquitto *client_ = nullptr;
  std::string lastReport_;   // the link's thread only
  std::string lastError_;    // libmosquitto's last error line, the link's thread only
  std::string refusal_;      // why the broker refused the last session, the link's thread only
  bool sessionUp_ = false;   // the link's thread only
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  bool closing_ = false;
  bool finished_ = false; // the thread has ended its sessions
  std::thread thread_;
};

} // namespace mqtt

#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct mosquitto;
struct mosquitto_message;

namespace mqtt_test {

struct ReceivedMessage {
  std::string topic;
  std::string payload;
  bool retained; // delivered because it was retained, from before the subscription
  std::chrono::steady_clock::time_point at;
};

struct WatcherLogin {
  std::string user, password;
};

// A test's own MQTT client on a loopback broker, subscribed to `filters` (QoS 1) when the
// constructor returns; it keeps every message it gets.
class TopicWatcher {
public:
  TopicWatcher(unsigned short port, const std::vector<std::string> &filters,
               std::optional<WatcherLogin> login = std::nullopt);
  ~TopicWatcher();
  TopicWatcher(const TopicWatcher &) = delete;
  TopicWatcher &operator=(const TopicWatcher &) = delete;

  using Condition = std::function<bool(const std::vector<ReceivedMessage> &)>;
  // True once `condition` holds for the messages so far, within `wait`.
  bool waitUntil(const Condition &condition, std::chrono::milliseconds wait);
  std::vector<ReceivedMessage> messages();
  // The newest payload of each topic, as a new subscriber would be given the retained ones.
  std::map<std::string, std::string> newest();
  void publish(const std::string &topic, const std::string &payload, bool retain = false);

private:
  static void onMessage(struct mosquitto *, void *self, const struct mosquitto_message *message);
  static void onSubscribe(struct mosquitto *, void *self, int, int, const int *);

  struct mosquitto *client_ = nullptr;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<ReceivedMessage> messages_;
  int subscribed_ = 0;
};

// Messages on topics that start with `prefix`.
std::vector<ReceivedMessage> onTopicsFrom(const std::vector<ReceivedMessage> &messages,
                                          std::string_view prefix);

} // namespace mqtt_test

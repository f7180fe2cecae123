#include "topic_watcher.h"

#include <mosquitto.h>
#include <stdexcept>

namespace mqtt_test {
namespace {

using namespace std::chrono_literals;

} // namespace

TopicWatcher::TopicWatcher(unsigned short port, const std::vector<std::string> &filters,
                           std::optional<WatcherLogin> login) {
  mosquitto_lib_init();
  // The client hands `this` back to the callbacks as `self`. A null id needs a clean session, and
  // the library then makes up an id.
  client_ = mosquitto_new(nullptr, true, this);
  if (client_ == nullptr) {
    throw std::runtime_error("cannot make the watcher's MQTT client");
  }
  if (login) {
    mosquitto_username_pw_set(client_, login->user.c_str(), login->password.c_str());
  }
  // Both are set before the network thread starts, so no message or acknowledgement arrives
  // without a handler.
  mosquitto_message_callback_set(client_, onMessage);
  mosquitto_subscribe_callback_set(client_, onSubscribe);
  if (mosquitto_connect(client_, "127.0.0.1", port, 30) != MOSQ_ERR_SUCCESS ||
      mosquitto_loop_start(client_) != MOSQ_ERR_SUCCESS) {
    // The destructor does not run for a constructor that throws, so the client is freed here.
    mosquitto_destroy(client_);
    throw std::runtime_error("the watcher cannot reach the broker");
  }
  for (const std::string &filter : filters) {
    mosquitto_subscribe(client_, nullptr, filter.c_str(), 1);
  }
  std::unique_lock lock(mutex_);
  // Each filter is subscribed to separately and so acknowledged separately; with no filters the
  // count matches at once.
  if (!changed_.wait_for(lock, 10s, [&] { return subscribed_ == int(filters.size()); })) {
    // Stopping the loop waits for the network thread, which may be waiting for this mutex in a
    // callback; keeping the lock would deadlock.
    lock.unlock();
    mosquitto_disconnect(client_);
    mosquitto_loop_stop(client_, true);
    mosquitto_destroy(client_);
    throw std::runtime_error("the watcher's subscriptions were not acknowledged");
  }
}

TopicWatcher::~TopicWatcher() {
  mosquitto_disconnect(client_);
  mosquitto_loop_stop(client_, true);
  mosquitto_destroy(client_);
  mosquitto_lib_cleanup();
}

bool TopicWatcher::waitUntil(const Condition &condition, std::chrono::milliseconds wait) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, wait, [&] { return condition(messages_); });
}

std::vector<ReceivedMessage> TopicWatcher::messages() {
  const std::lock_guard lock(mutex_);
  return messages_;
}

std::map<std::string, std::string> TopicWatcher::newest() {
  std::map<std::string, std::string> result;
  for (const ReceivedMessage &message : messages()) {
    // The list is in order of arrival, so a later payload replaces an earlier one.
    result[message.topic] = message.payload;
  }
  return result;
}

void TopicWatcher::publish(const std::string &topic, const std::string &payload, bool retain) {
  mosquitto_publish(client_, nullptr, topic.c_str(), static_cast<int>(payload.size()),
                    payload.data(), 1, retain);
}

void TopicWatcher::onMessage(struct mosquitto *, void *self,
                             const struct mosquitto_message *message) {
  auto &watcher = *static_cast<TopicWatcher *>(self);
  const std::lock_guard lock(watcher.mutex_);
  // The payload comes with a length and no terminator, and the library frees it after the
  // callback, so it is copied here.
  watcher.messages_.push_back({message->topic,
                               std::string(static_cast<const char *>(message->payload),
                                           static_cast<std::size_t>(message->payloadlen)),
                               message->retain, std::chrono::steady_clock::now()});
  watcher.changed_.notify_all();
}

void TopicWatcher::onSubscribe(struct mosquitto *, void *self, int, int, const int *) {
  auto &watcher = *static_cast<TopicWatcher *>(self);
  const std::lock_guard lock(watcher.mutex_);
  ++watcher.subscribed_;
  watcher.changed_.notify_all();
}

std::vector<ReceivedMessage> onTopicsFrom(const std::vector<ReceivedMessage> &messages,
                                          std::string_view prefix) {
  std::vector<ReceivedMessage> result;
  for (const ReceivedMessage &message : messages) {
    if (message.topic.starts_with(prefix)) {
      result.push_back(message);
    }
  }
  return result;
}

} // namespace mqtt_test

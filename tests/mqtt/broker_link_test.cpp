// The broker link in this process: what it holds while the broker is slow or away, and what it
// reads over TLS.
#include "eventually.h"
#include "mqtt/broker_link.h"
#include "site_fixture.h"

#include <asio/executor_work_guard.hpp>
#include <asio/post.hpp>
#include <atomic>
#include <future>
#include <gtest/gtest.h>
#include <thread>

namespace mqtt_test {
namespace {

// A link on an io_context of its own thread, counting what it reports.
class RunningLink {
public:
  explicit RunningLink(const mqtt::BrokerSettings &settings,
                       std::vector<std::string> subscriptions = {}) {
    link_.emplace(
        io_, settings, "link-test/availability", std::move(subscriptions),
        mqtt::LinkEvents{[this] { ++connects_; }, [] {},
                         [this](std::string, std::string) { ++messages_; }},
        [](std::string_view) {}, mqtt::Backoff{50ms, 50ms});
    loop_ = std::thread([this] { io_.run(); });
  }
  ~RunningLink() {
    asio::post(io_, [this] { io_.stop(); });
    loop_.join();
    link_.reset();
  }
  // Runs `step` on the link's thread.
  void onLoop(std::function<void(mqtt::BrokerLink &)> step) {
    asio::post(io_, [this, step = std::move(step)] { step(*link_); });
  }
  bool waitForConnects(int count) {
    return testsupport::eventually([&] { return connects_ >= count; }, kEventWait);
  }
  bool waitForMessages(int count) {
    return testsupport::eventually([&] { return messages_ >= count; }, kEventWait);
  }

private:
  asio::io_context io_;
  asio::executor_work_guard<asio::io_context::executor_type> work_{io_.get_executor()};
  std::optional<mqtt::BrokerLink> link_;
  std::atomic<int> connects_{0};
  std::atomic<int> messages_{0};
  std::thread loop_;
};

mqtt::BrokerSettings plainTo(unsigned short port) {
  mqtt::BrokerSettings settings;
  settings.port = port;
  settings.clientId = "qx40-link-test";
  return settings;
}

TEST(BrokerLink, NothingPublishedWithoutASessionReachesTheBrokerLater) {
  const unsigned short port = [] {
    const BrokerProcess probe; // a free port, released when it ends
    return probe.port();
  }();
  RunningLink link(plainTo(port));
  link.onLoop([](mqtt::BrokerLink &to) { to.publish("early/state", "early", 1, true); });
  const BrokerProcess broker({.port = port});
  ASSERT_TRUE(link.waitForConnects(1));
  TopicWatcher watcher(port, {"early/#", "late/#"});
  link.onLoop([](mqtt::BrokerLink &to) { to.publish("late/state", "late", 1, true); });
  ASSERT_TRUE(watcher.waitUntil(atLeast(1, "late/state"), kEventWait));
  EXPECT_TRUE(onTopicsFrom(watcher.messages(), "early/").empty());
}

TEST(BrokerLink, BeyondTheWindowOnlyTheNewestMessageOfATopicWaits) {
  BrokerProcess broker;
  TopicWatcher watcher(broker.port(), {"fill/#", "newest/#"});
  RunningLink link(plainTo(broker.port()));
  ASSERT_TRUE(link.waitForConnects(1));
  broker.pause(); // nothing is acknowledged meanwhile
  link.onLoop([](mqtt::BrokerLink &to) {
    for (int i = 0; i < 250; ++i) { // more than the window
      to.publish("fill/" + std::to_string(i), "x", 1, false);
    }
    for (int i = 1; i <= 1000; ++i) {
      to.publish("newest/value", std::to_string(i), 1, false);
    }
  });
  std::promise<void> published;
  link.onLoop([&](mqtt::BrokerLink &) { published.set_value(); });
  published.get_future().wait();
  broker.resume();
  ASSERT_TRUE(watcher.waitUntil(atLeast(1, "newest/value", "1000"), kEventWait));
  EXPECT_EQ(onTopicsFrom(watcher.messages(), "newest/").size(), 1u);
  EXPECT_EQ(onTopicsFrom(watcher.messages(), "fill/").size(), 250u);
}

TEST(BrokerLink, ManySmallMessagesOverTlsAreAllRead) {
  const BrokerProcess broker({.tls = true});
  mqtt::BrokerSettings settings = plainTo(broker.tlsPort());
  settings.tls = true;
  settings.host = "localhost";
  settings.caFile = testCertificates().ca().string();
  settings.keepalive = 600s; // no ping that would bring more to read
  RunningLink link(settings, {"hub/#"});
  ASSERT_TRUE(link.waitForConnects(1));
  TopicWatcher publisher(broker.port(), {});
  constexpr int kMessages = 2000;
  for (int i = 0; i < kMessages; ++i) {
    publisher.publish("hub/status", std::to_string(i));
  }
  EXPECT_TRUE(link.waitForMessages(kMessages));
}

} // namespace
} // namespace mqtt_test

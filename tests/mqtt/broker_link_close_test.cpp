// A clean end of the session: what is held back beyond the messages in flight still reaches
// the broker, before the last message (a stopping bridge's modules, each offline).
#include "mqtt/broker_link.h"
#include "site_fixture.h"

#include <asio/executor_work_guard.hpp>
#include <gtest/gtest.h>

namespace mqtt_test {
namespace {

TEST(BrokerLinkClose, WhatIsHeldBeyondTheWindowGoesOutBeforeTheLastMessage) {
  constexpr int kMessages = 1000; // far beyond the messages in flight at once
  const BrokerProcess broker;
  TopicWatcher watcher(broker.port(), {"close/#"});
  mqtt::BrokerSettings settings;
  settings.port = broker.port();
  settings.clientId = "qx40-mqtt-close-test";
  asio::io_context io;
  auto work = asio::make_work_guard(io);
  std::optional<mqtt::BrokerLink> link;
  const auto publishAllAndClose = [&] {
    for (int i = 0; i < kMessages; ++i) {
      link->publish("close/" + std::to_string(i), "offline", 1, true);
    }
    link->close("close/last", "offline");
    io.stop();
  };
  link.emplace(io, settings, "close/will", std::vector<std::string>{},
               mqtt::LinkEvents{publishAllAndClose, [] {}, [](std::string, std::string) {}},
               [](std::string_view) {});
  io.run();
  link.reset();

  ASSERT_TRUE(watcher.waitUntil(atLeast(1, "close/last"), kEventWait)) << broker.log();
  const auto messages = watcher.messages();
  EXPECT_EQ(messages.size(), std::size_t{kMessages} + 1);
  EXPECT_EQ(messages.back().topic, "close/last");
}

} // namespace
} // namespace mqtt_test

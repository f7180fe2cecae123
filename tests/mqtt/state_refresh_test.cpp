// An unchanged module's state is published again only after the refresh time: the bridge in
// this process, with the refresh time short.
#include "mqtt/bridge.h"
#include "scripted_server.h"
#include "site_fixture.h"

#include <asio/post.hpp>
#include <gtest/gtest.h>
#include <thread>

namespace mqtt_test {
namespace {

TEST(StateRefresh, AnUnchangedModulePublishesNoStateUntilTheRefreshTime) {
  const testsupport::ScriptedServer module(
      {testsupport::send(testsupport::httpReply(testsupport::statusDocument()))},
      {.deadline = kEventWait + 10s});
  const BrokerProcess broker;
  TopicWatcher watcher(broker.port(), {"qx40/m1/state"});

  mqtt::BridgeConfig config;
  config.modules["m1"].link = {"127.0.0.1", std::to_string(module.port()), "pelto"};
  config.modules["m1"].interval = 1s;
  config.broker.port = broker.port();
  config.broker.clientId = "qx40-mqtt-refresh-test";
  constexpr auto refresh = 3s;
  asio::io_context io;
  std::optional<mqtt::Bridge> bridge(
      std::in_place, io, config, "1", [](std::string_view) {}, mqtt::BridgeTimings{refresh});
  std::thread loop([&io] { io.run(); });
  const bool second = watcher.waitUntil(atLeast(2, "qx40/m1/state"), kEventWait);
  const int polls = module.connections();
  asio::post(io, [&] {
    bridge->stop();
    io.stop();
  });
  loop.join();
  bridge.reset();

  ASSERT_TRUE(second);
  const auto messages = watcher.messages();
  EXPECT_EQ(messages[0].payload, messages[1].payload);
  EXPECT_GE(messages[1].at - messages[0].at, refresh - 100ms);
  EXPECT_GE(polls, 3); // polled all along, published only at the refresh
}

} // namespace
} // namespace mqtt_test
